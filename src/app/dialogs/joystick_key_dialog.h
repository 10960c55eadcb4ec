// SPDX-License-Identifier: GPL-3.0-or-later
// "ジョイスティック キー設定": the keys one host joystick types through its
// four directions and four of its buttons. Each list stores its index into
// the settings as soon as it changes.
#pragma once

#include <QDialog>

namespace kivrel {
struct Settings;
class JoystickNames;
} // namespace kivrel

namespace kivrel::app {

class JoystickKeyDialog : public QDialog {
  public:
    // joystick 0 or 1; joysticks null when the host has none.
    JoystickKeyDialog(Settings& settings, JoystickNames* joysticks, int joystick, QWidget* parent);
};

} // namespace kivrel::app
