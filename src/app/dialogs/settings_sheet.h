// SPDX-License-Identifier: GPL-3.0-or-later
// "Kivrelの設定": the modal settings sheet with its pages "設定", "サウンド",
// "ジョイスティック" and "キー" (the program's own keys), and the joystick key dialog
// "ジョイスティック キー設定" that the joystick page opens.
//
// The controls change the settings at once. The sheet takes a backup
// of the settings it edits when it opens and on Apply; Cancel or closing
// the sheet puts the backup back, which also undoes the key dialog's
// changes. F1 on a control, or the context-help pointer ("?" or Shift+F1),
// shows the control's help text in a popup.
//
// Each choice's help (tooltip and "?") says what it does in a Qt window;
// a choice with no effect here is greyed and keeps its value.
//
// What cannot take effect by itself is the caller's job after exec(): the
// sound volumes, and when they changed the indicator layout (DispLED), the
// history menu (UseDiskTitle) and the drawing surfaces (SurfMemory), and
// after OK the settings file.
#pragma once

#include <QPointer>
#include <vector>

#include "app/dialogs/host_keys.h"

class QDialog;
class QWidget;

namespace kivrel {
class JoystickNames;
struct Settings;
} // namespace kivrel

namespace kivrel::app {

class SettingsDialog;

class SettingsSheet {
  public:
    // joysticks: the host joysticks' names and buttons; null when there are
    // none. hostKeys: the commands whose keys the "キー" page changes (no
    // page without them).
    SettingsSheet(Settings& settings, QWidget* parent, JoystickNames* joysticks = nullptr,
                  std::vector<HostKeyCommand> hostKeys = {});
    ~SettingsSheet();
    SettingsSheet(const SettingsSheet&) = delete;
    SettingsSheet& operator=(const SettingsSheet&) = delete;

    // Runs the sheet modally. True when settings may have changed: the sheet
    // ended with OK or Apply was pressed; false after a Cancel without Apply,
    // which left every setting as it was at opening.
    bool exec();
    // Whether the sheet ended with OK (the caller writes the settings file).
    bool accepted() const;

    // The sheet's window (for tests and placement).
    QDialog* dialog() const;

  private:
    // Owned here; also a child of the parent window, which may delete it first.
    QPointer<SettingsDialog> dialog_;
};

// The key dialog for joystick 0 or 1, shown modally over parent. Every
// selection is stored at once; returns whether it ended with OK (its
// "ｷｬﾝｾﾙ" keeps the stored changes: the sheet's Cancel undoes them).
bool openJoystickKeyDialog(Settings& settings, JoystickNames* joysticks, int joystick,
                           QWidget* parent);

} // namespace kivrel::app
