// The values of the two joystick ports and the mouse, as the system port
// 0x51 reads them. (Placeholder: idle joysticks, no mouse.)
#pragma once

#include <cstdint>

namespace kivrel {

class JoystickPorts {
public:
    // Port bytes, active low: 0x3F idle (bits 0-3 directions, 4-5 triggers).
    uint8_t joyPort1Bits = 0x3F;
    uint8_t joyPort2Bits = 0x3F;
    // 4 while the mouse is in use on port 2.
    uint8_t mouseMode = 0;
    // Latched movement (scaled, signs inverted) and button bits
    // (bit 4 first button released, bit 5 second button released).
    int8_t mouseDX = 0;
    int8_t mouseDY = 0;
    uint8_t mouseButtons = 0x30;

    // Refreshes the buttons, and with latch the movement accumulated since
    // the last latch.
    void pollMouse(bool latch) { (void)latch; }
    // Frame scheduler: joysticks, then the mouse used as a joystick.
    void poll() {}
};

} // namespace kivrel
