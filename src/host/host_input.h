// SPDX-License-Identifier: GPL-3.0-or-later
// The host's input devices as the machine takes them: key events by key
// position, joystick readings and mouse movement. A front-end reads its own
// devices and hands the readings to the machine before each frame.
//
// Keys are identified by machine key codes (host_key_codes.h). Joysticks are
// numbered 0 and 1 (the first two the host found); their two axes are
// scaled to 0-255 with 128 at rest, buttons counted from 0.
#pragma once

#include <cstdint>

namespace kivrel {

struct HostKeyEvent {
    uint8_t key = 0;
    bool down = false;
};

struct JoystickReading {
    uint8_t x = 128;
    uint8_t y = 128;
    uint32_t buttons = 0; // bit n set while button n is down
};

enum class JoystickPoll {
    Ok,
    Skipped,    // not readable this frame: the port keeps its old value
    ReadFailed, // polled but its state could not be read: the port idles
};

// One joystick as the host saw it for the coming frame.
struct JoystickInput {
    bool present = false; // plugged in
    JoystickPoll poll = JoystickPoll::Ok;
    JoystickReading reading;
    int buttonCount = 0;
};

struct MouseReading {
    int32_t dx = 0; // movement since the last reading, right positive
    int32_t dy = 0; // down positive
    bool button1 = false;
    bool button2 = false;
};

} // namespace kivrel
