// SPDX-License-Identifier: GPL-3.0-or-later
// The host's joysticks through SDL2's game-controller and joystick API, as
// the emulation's two joysticks.
//
// Devices may come and go while the program runs. update() (once per frame)
// lets go of a device that was pulled out, so that its joystick reads as
// absent, and opens a device that was plugged in into the first free place:
// joystick 0, else joystick 1. A device keeps its place while it stays;
// devices beyond the second wait until a place is free.
//
// A device SDL knows as a game controller is read through its standard
// layout: the left stick, with the directional pad overriding it, gives the
// two axes, and its buttons are those the controller has, by their usual
// names ("A", "B", "Start" ...), followed by the two triggers ("LT", "RT",
// down when pressed past half). Any other device gives its first two axes,
// its first hat overriding them, and its buttons as "ボタン1", "ボタン2" ...
// Axes are scaled from SDL's -32768..32767 to 0..255, 128 at rest.
//
// SDL's headers stay inside sdl_joysticks.cpp.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "frontend/host_input_devices.h"

namespace kivrel {

class SdlJoysticks {
  public:
    static constexpr int kJoysticks = HostInputDevices::kJoysticks;
    static constexpr int kMaxButtons = HostInputDevices::kMaxButtonNames;

    // Starts SDL's joystick and game-controller subsystems; without them
    // (available() false) there are simply no joysticks.
    SdlJoysticks();
    ~SdlJoysticks();
    SdlJoysticks(const SdlJoysticks&) = delete;
    SdlJoysticks& operator=(const SdlJoysticks&) = delete;

    bool available() const { return started_; }
    // Takes in the devices plugged in and lets go of those pulled out
    // since the last call, and has SDL read the devices' states.
    void update();

    bool present(int joystick) const;
    // SDL's product name; empty when SDL has none.
    std::string name(int joystick) const;
    int buttonCount(int joystick) const;
    std::string buttonName(int joystick, int button) const;
    // The state as SDL last read it. A device pulled out since update()
    // reads as at rest (ReadFailed); an absent joystick likewise.
    JoystickPoll read(int joystick, JoystickReading& out) const;

    // Scales an SDL axis value (-32768..32767) to 0..255.
    static uint8_t scaleAxis(int16_t value);

  private:
    struct Device;
    void open(int deviceIndex, int place);
    void close(int place);

    bool started_ = false;
    std::array<std::unique_ptr<Device>, kJoysticks> places_;
};

} // namespace kivrel
