// SPDX-License-Identifier: GPL-3.0-or-later
// Clipboard paste: text typed into the machine by handing it over one byte
// at a time through the keyboard controller's status and data ports, at the
// pace the emulated program reads its keyboard. The text is kept as the
// bytes the machine's keyboard types (ASCII and half-width katakana); a line
// break of CR LF is delivered as CR alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace kivrel {

class Paste {
  public:
    // The paste command: the clipboard's text (UTF-8) as the bytes the
    // machine types (see machineTextFromUtf8). An existing paste is
    // replaced by a new text; a text with nothing typeable leaves it where
    // it was. Delivery is switched on either way. Returns the number of
    // characters left out because the machine cannot type them.
    size_t pasteText(std::string_view utf8);
    // The same with text already in the machine's character set. The text
    // ends at its first zero byte.
    void pasteBytes(std::span<const uint8_t> text);
    // The stop/resume command.
    void toggleRunning();

    // Keyboard controller hooks.
    bool running() const { return exists() && pasteRunning != 0; }
    uint8_t current() const { return pasteBuffer[pastePosition]; }
    // The current byte was read: move on (past CR LF at once); the paste
    // ends at the terminating zero.
    void advance();
    // Keyboard reset: the paste is dropped without a menu update.
    void release();

    bool exists() const { return !pasteBuffer.empty(); }

    // The text with its terminating zero; empty when no paste exists.
    std::vector<uint8_t> pasteBuffer;
    size_t pastePosition = 0;
    uint8_t pasteRunning = 0;
};

} // namespace kivrel
