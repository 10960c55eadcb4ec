// SPDX-License-Identifier: GPL-3.0-or-later
// Clipboard text for the paste command, and the menu item that shows the
// state of a paste ("貼り付け停止(&S)" / "貼り付け再開(&S)", greyed when no
// paste exists).
#pragma once

#include <string>
#include <utility>

namespace kivrel {

class HostClipboard {
  public:
    virtual ~HostClipboard() = default;
    // The clipboard's text in UTF-8; false when the clipboard cannot be
    // opened. No text is an empty string.
    virtual bool readText(std::string& utf8) = 0;
};

class PasteMenu {
  public:
    virtual ~PasteMenu() = default;
    virtual void updatePasteMenu(bool pasteExists, bool running) = 0;
};

// A clipboard holding a fixed text (headless runner, tests).
class TextClipboard final : public HostClipboard {
  public:
    explicit TextClipboard(std::string text = {}) : text(std::move(text)) {}
    bool readText(std::string& utf8) override {
        if (!available) return false;
        utf8 = text;
        return true;
    }
    std::string text;
    bool available = true;
};

} // namespace kivrel
