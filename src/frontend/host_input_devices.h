// SPDX-License-Identifier: GPL-3.0-or-later
// The host joysticks and mouse as a front-end reads them for the machine
// before each frame. The desktop
// program implements this with SDL (joysticks) and its window (relative
// mouse motion); the headless runner has none; tests script readings.
//
// Joysticks are numbered 0 and 1 (the first two the host found). Their two
// axes are scaled to 0-255 with 128 at rest; buttons are counted from 0.
#pragma once

#include <cstdint>
#include <string>

#include "host/host_input.h"

namespace kivrel {

class HostInputDevices {
  public:
    static constexpr int kJoysticks = 2;
    static constexpr int kMaxButtonNames = 32;

    virtual ~HostInputDevices() = default;

    // Once per frame, before the joysticks are read: the host takes in
    // joysticks plugged in and lets go of those pulled out since.
    virtual void updateDevices() {}

    virtual bool joystickPresent(int joystick) const = 0;
    virtual int joystickButtonCount(int joystick) const = 0;
    // For the configuration dialogs; empty when the host cannot tell.
    virtual std::string joystickName(int joystick) const = 0;
    virtual std::string joystickButtonName(int joystick, int button) const = 0;
    virtual JoystickPoll pollJoystick(int joystick, JoystickReading& out) = 0;

    // False while the devices are not acquired or when reading fails (the
    // host then tries to acquire the mouse again).
    virtual bool readMouse(MouseReading& out) = 0;
    // Exclusive while a mouse mode is active: the host cursor is captured.
    virtual void setMouseExclusive(bool exclusive) = 0;

    virtual void acquire() = 0;
    virtual void unacquire() = 0;
};

} // namespace kivrel
