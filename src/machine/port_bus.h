// SPDX-License-Identifier: GPL-3.0-or-later
// The I/O port bus. Only the low byte of the port address chooses the
// device; the high byte (B, or A for the immediate forms) is passed on and
// carries the low byte of the video memory address, so that programs reach
// up to 32 KB of video memory through port numbers.
//
// Ports nobody owns read 0x00 and ignore writes, except 0x38-0x3B (read
// 0x00) and 0x49-0x4B (read 0x06), which read fixed values on the real
// machine.
//
// The bus is also where the system control ports meet the devices they
// switch: the ROM switch reaches the memory map after one more instruction,
// display off and the palette sources the video colours, the beeper bit the
// beeper, and port 0x51 joins the joystick ports' bits to the blanking bit.
#pragma once

#include <cstdint>

namespace kivrel {

class Beeper;
class Crtc;
class Fdc;
class InstructionStepper;
class JoystickPorts;
class KanjiRom;
class KeyboardController;
class Printer;
class Psg;
class SystemPorts;
class VideoMemory;
struct MachineOptions;

class PortBus {
  public:
    struct Wiring {
        VideoMemory& video;
        Crtc& crtc;
        KeyboardController& keyboard;
        SystemPorts& systemPorts;
        JoystickPorts& joysticks;
        Printer& printer;
        Fdc& fdc;
        Psg& psg;
        KanjiRom& kanjiRom;
        Beeper& beeper;
        // Runs the instruction after the ROM switch's OUT before the switch.
        InstructionStepper& stepper;
        const MachineOptions& options; // NoBeep
    };

    explicit PortBus(const Wiring& wiring) : w_(wiring) {}

    uint8_t read(uint16_t port);
    void write(uint16_t port, uint8_t value);

  private:
    void writeSystemControl(uint8_t value);
    void writeJoyPort(uint8_t value);

    Wiring w_;
};

} // namespace kivrel
