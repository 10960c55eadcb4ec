// SPDX-License-Identifier: GPL-3.0-or-later
// "キー操作一覧": every key of the program with what it does, in a table
// the user can read while deciding which key to press. Modal over the
// main window, like the about box.
#pragma once

#include <QDialog>
#include <QString>
#include <vector>

namespace kivrel::app {

struct KeyHelpEntry {
    QString keys;   // "Shift+F6", "F11 / Menu"
    QString action; // what the key does
};

class KeyHelpWindow : public QDialog {
  public:
    KeyHelpWindow(const std::vector<KeyHelpEntry>& entries, QWidget* parent);
};

} // namespace kivrel::app
