// SPDX-License-Identifier: GPL-3.0-or-later
// The host joysticks as the configuration dialogs show them: which are
// attached, their product names and their buttons' names. Joysticks are
// numbered 0 and 1 (the first two the host found; joysticks plugged in
// later take a free number), buttons from 0.
#pragma once

#include <string>

namespace kivrel {

class JoystickNames {
  public:
    virtual ~JoystickNames() = default;

    // Whether joystick 0 or 1 is attached.
    virtual bool joystickAttached(int joystick) = 0;
    // The product name, "不明なデバイス" when the host cannot read it.
    virtual std::string joystickName(int joystick) = 0;
    virtual int buttonCount(int joystick) = 0;
    virtual std::string buttonName(int joystick, int button) = 0;
};

} // namespace kivrel
