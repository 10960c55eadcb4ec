// SPDX-License-Identifier: GPL-3.0-or-later
// The two joystick ports and the mouse, as port 0x51 reads them.
//
//   0x51 write  function 5 (bits 0-2), level in bit 4: the mouse strobe, in
//               mouse mode only
//   0x51 read   bit 8 of the port address selects joystick port 1 (set) or
//               port 2 (clear); bit 7 is the system ports' blanking bit
//
// Port bytes are active low, 0x3F at rest: bit 0 up, 1 down, 2 left, 3 right,
// 4 trigger A, 5 trigger B. Each port carries nothing, host joystick 1 or 2,
// or the host mouse used as a joystick (setting JoyKey1 / JoyKey2 = 0-3);
// port 2 can also carry the machine's mouse (4), whose latched movement the
// port hands over nibble by nibble: after a strobe a read gives the X
// movement when more than 210 cycles have passed since the strobe, else Y;
// the strobe level chooses the low (1) or high (0) nibble.
//
// A joystick the host does not have (never plugged in, or pulled out)
// reads as at rest and holds no key.
//
// A host stick pushed past a quarter of its travel (below 32 or from 224 on
// the 0-255 scale) counts as a direction. Joystick buttons and directions can
// also type keys: eight key slots per joystick (key buttons 1-4, up, left,
// right, down) inject codes into the keyboard controller, released again
// when the button or direction lets go.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/host_input.h"
#include "host/joystick_keys.h"

namespace kivrel {

class KeyboardController;
struct CycleCounters;
struct MachineOptions;

// The mouse protocol of port 0x51; lives as long as the program, not saved.
struct MousePortState {
    uint8_t strobePending = 0;
    uint8_t strobeLevel = 0;
    uint8_t nibblePhase = 0; // 0 undecided, 1 X movement, 2 Y movement
    uint8_t nibblesRead = 0; // bits 0-3: X low, X high, Y low, Y high sent
    uint32_t strobeStamp = 0;
    uint32_t carriedCycles = 0;
};

class JoystickPorts {
  public:
    static constexpr int kSlots = 8;
    static constexpr int kSlotUp = 4;
    static constexpr int kSlotLeft = 5;
    static constexpr int kSlotRight = 6;
    static constexpr int kSlotDown = 7;
    static constexpr int kMouseJoystick = 3;
    static constexpr int kMouse = 4;

    struct Wiring {
        KeyboardController& keyboard;
        const MachineOptions& options;
        const CycleCounters& counters; // times the mouse strobe
        // The video mode register: 640-dot graphics halve the mouse's
        // horizontal scale.
        const uint8_t& videoMode;
    };

    explicit JoystickPorts(const Wiring& wiring) : w_(wiring) {}

    // ---- the host's devices, handed over before each frame ----
    // Joystick 0 or 1 as the host read it.
    void setHostJoystick(int joystick, const JoystickInput& input);
    // The host mouse's movement and buttons since the last hand-over; a
    // mouse that is not captured (the emulation paused) is not read.
    void addHostMouse(const MouseReading& reading);
    void setHostMouseAvailable(bool available) { hostMouse_.available = available; }

    uint8_t joyPort1Bits = 0x3F;
    uint8_t joyPort2Bits = 0x3F;
    // Active mouse mode: 0 none, 3 mouse as joystick, 4 mouse.
    uint8_t mouseMode = 0;
    // Latched movement (scaled, signs inverted) and button bits (bit 4 first
    // button released, bit 5 second button released).
    int8_t mouseDX = 0;
    int8_t mouseDY = 0;
    uint8_t mouseButtons = 0x30;
    MousePortState mouse;
    // Movement since the last latch.
    int32_t mouseSumX = 0;
    int32_t mouseSumY = 0;
    // The code each key slot holds pressed, per joystick (0 none).
    std::array<std::array<uint8_t, kSlots>, 2> keySlots{};

    // Port 0x51 without its blanking bit (bit 7 comes from the system ports).
    uint8_t readPort(uint16_t port);
    // Function 5 of port 0x51: the mouse strobe at level 0 or 1.
    void writeStrobe(uint8_t level);
    // Resets the mouse protocol (whenever a mouse mode is assigned).
    void resetMouseProtocol();
    // Before cycleCount is rebased to 0: keep the cycles since the last strobe.
    void rebaseMouseClock();

    // Frame scheduler: the joysticks, then the mouse used as a joystick.
    void poll();
    // The mode follows the port settings: the machine's mouse on port 2,
    // else the mouse as a joystick on either port, else none.
    void updateMouseMode();
    // Refreshes the buttons, and with latch the movement accumulated since
    // the last latch.
    void pollMouse(bool latch);
    // Forgets the slots' pressed codes (the keyboard state was dropped).
    void forgetKeySlots() { keySlots = {}; }

  private:
    // The host mouse: movement not yet taken and the buttons.
    struct HostMouse {
        bool available = false;
        MouseReading pending;
    };
    bool readHostMouse(MouseReading& out);

    void pollJoystick(int joystick);
    void idleJoystick(int joystick);
    void pressSlot(int joystick, int slot, int32_t keyNumber);
    void releaseSlot(int joystick, int slot);
    void pollMouseAsJoystick();
    uint8_t mouseRead();

    Wiring w_;
    std::array<JoystickInput, 2> hostJoysticks_{};
    HostMouse hostMouse_;
};

} // namespace kivrel
