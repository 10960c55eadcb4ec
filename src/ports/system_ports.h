// System control ports.
//
//   0x1C/0x1D write  bits 0-2 function, bit 4 value v:
//                    0 ROM switch (after one more instruction): v=0 ROM mapped, v=1 RAM
//                    1 display off = v      5 beeper level = v     2,3,4,6,7 nothing
//   0x1C read        0x80 after a reset by the user, else 0x00; 0x1D reads 0x00
//   0x21 write/read  bit 0 frame interrupt enable
//   0x51 write       function 5 mouse strobe (mouse mode only), 6 and 7 colour
//                    source of host colour slots 0x50-0x5F and 0x40-0x4F
//   0x51 read        bit 8 of the port address selects joystick port 1 (set) or
//                    port 2 (clear); bit 7 is set during the active part of a
//                    visible line (inBlanking 0)
//
// The 16-byte state block also carries the kanji ROM port's fields.
#pragma once

#include <array>
#include <cstdint>

#include "foundation/clock.h"
#include "foundation/state_stream.h"

namespace kivrel {

class Beeper;
class InstructionStepper;
class JoystickPorts;
class KeyboardController;
class MemoryMap;
class VideoMemory;
struct Settings;

struct SystemPortState {
    static constexpr size_t kBlockSize = 16;

    uint32_t kanjiOffset = 0;
    uint16_t kanjiCode = 0;
    uint8_t userReset = 0;
    uint8_t romEnabled = 1;
    uint8_t displayOff = 0;
    uint8_t paletteSelect50 = 1;
    uint8_t paletteSelect40 = 1;
    uint8_t frameIrqEnable = 0;
    uint8_t kanjiState = 0;
    std::array<uint8_t, 3> reserved{};

    void save(std::span<uint8_t, kBlockSize> out) const;
    void load(std::span<const uint8_t, kBlockSize> in);
};

// The mouse side of port 0x51; lives as long as the program, not saved.
struct MousePortState {
    uint8_t strobePending = 0;
    uint8_t strobeLevel = 0;
    uint8_t nibblePhase = 0; // 0 undecided, 1 X movement, 2 Y movement
    uint8_t nibblesRead = 0; // bits 0-3: X low, X high, Y low, Y high sent
    uint32_t strobeStamp = 0;
    uint32_t carriedCycles = 0;
};

class SystemPorts {
public:
    struct Wiring {
        MemoryMap& memory;
        InstructionStepper& stepper;
        CycleCounters& counters;
        VideoMemory& video;
        Beeper& beeper;
        JoystickPorts& joysticks;
        const Settings& settings;
        const KeyboardController& keyboard; // its cursor-key joystick bits
    };

    explicit SystemPorts(const Wiring& wiring) : w_(wiring) {}

    SystemPortState state;
    MousePortState mouse;
    // 0 during the active part of a visible line; written by the scheduler.
    uint8_t inBlanking = 0;

    void reset();
    bool load(StateSource& source);
    bool save(StateSink& sink) const;
    void markUserReset() { state.userReset = 1; }

    void writeSystemControl(uint8_t value);
    uint8_t readSystemControl(uint16_t port) const;
    void writeIrqMask(uint8_t value) { state.frameIrqEnable = value & 1; }
    uint8_t readIrqMask() const { return state.frameIrqEnable & 1; }
    void writeJoyPort(uint8_t value);
    uint8_t readJoyPort(uint16_t port);

    // The deferred half of the ROM switch, run after the next instruction.
    void applyRomSwitch(uint8_t value);
    // Before cycleCount is rebased to 0: keep the cycles since the last strobe.
    void rebaseMouseClock() { mouse.carriedCycles = w_.counters.cycleCount - mouse.strobeStamp; }
    // Resets the mouse protocol (whenever a mouse mode is assigned).
    void resetMouseProtocol();

    // Maps the ROM (1) or RAM (0) over 0x0000-0x3FFF at once.
    void setRomEnabled(uint8_t enabled);

private:
    void mouseStrobe(uint8_t v);
    uint8_t mouseRead();

    Wiring w_;
};

} // namespace kivrel
