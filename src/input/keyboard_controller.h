// SPDX-License-Identifier: GPL-3.0-or-later
// Keyboard controller.
//
//   0x1A read   normal mode: the code (clears "code ready" and the interrupt
//               request; moves a paste or a kana sequence on). Table read
//               mode: the next function-key table byte of the column, 0 after
//               three rows. Other modes: 0
//   0x1A write  table write mode: the next byte of the column (three rows,
//               then ignored). Other modes: 0x10 enters command mode
//   0x1B read   normal mode: status, bit 0 code ready, bit 2 a key is held,
//               bit 6 SHIFT and bit 7 CTRL held when the code was produced.
//               Other modes: the command status, 4 done, 5 transfer ready, 7 error
//   0x1B write  normal mode: bit 7 clears the interrupt request, bit 0
//               enables the interrupt, bit 4 enters command mode.
//               Other modes, by bits 7-6: 00 back to normal mode; 01 repeat
//               delay (bit 5 set) or interval; 10 function-key table column
//               transfer (bit 5 set: write), column 1-6 in bits 0-3; 11 reset
//
// The controller remembers three held keys and repeats the newest one. The
// function-key table holds the codes of F1-F5 and HELP without modifier, with
// SHIFT and with CTRL. A paste and the romaji converter feed multi-byte
// sequences through the status/data protocol: each status read with no code
// ready offers the next byte.
#pragma once

#include <array>
#include <cstdint>

#include "foundation/state_block.h"
#include "input/romaji.h"

namespace kivrel {

class JoystickPorts;
class Paste;
struct MachineOptions;

// The state block, 25 bytes in this order.
struct KeyboardState {
    static constexpr size_t kBlockSize = 25;
    static constexpr int kTableRows = 3;
    static constexpr int kTableColumns = 6; // F1-F5, HELP

    uint8_t interruptEnable = 0;
    uint8_t commandMode = 0; // 0 normal, 1 table read, 2 table write, 3 command
    uint8_t tableColumn = 0;
    uint8_t repeatDelay = 60;   // frames
    uint8_t repeatInterval = 6; // frames
    uint8_t tableRow = 0;
    uint8_t commandStatus = 0;
    // Rows: no modifier, SHIFT, CTRL.
    std::array<std::array<uint8_t, kTableColumns>, kTableRows> functionKeyTable{};

    static KeyboardState powerOn();

    // The state block's layout.
    template <class Record, class Io> static constexpr void fields(Record& s, Io& io) {
        io.u8(s.interruptEnable);
        io.u8(s.commandMode);
        io.u8(s.tableColumn);
        io.u8(s.repeatDelay);
        io.u8(s.repeatInterval);
        io.u8(s.tableRow);
        io.u8(s.commandStatus);
        for (auto& row : s.functionKeyTable)
            io.bytes(row);
    }
};
static_assert(blockSize<KeyboardState>() == KeyboardState::kBlockSize);

namespace keymod {
constexpr uint8_t kRightShift = 0x01;
constexpr uint8_t kLeftShift = 0x02;
constexpr uint8_t kShift = 0x03;
constexpr uint8_t kCtrlSecond = 0x04;
constexpr uint8_t kCtrlFirst = 0x08;
constexpr uint8_t kCtrl = 0x0C;
constexpr uint8_t kRightAlt = 0x40;
constexpr uint8_t kLeftAlt = 0x80;
constexpr uint8_t kAlt = 0xC0;
} // namespace keymod

class KeyboardController {
  public:
    static constexpr size_t kBlockSize = KeyboardState::kBlockSize;
    static constexpr int kMaxHeld = 3;
    static constexpr std::array<uint8_t, 16> kRepeatIntervals{1,  2,  4,  5,  6,  7,  8,  10,
                                                              11, 12, 13, 14, 16, 17, 18, 19};

    struct Wiring {
        uint8_t& interruptRequest;
        Paste& paste;
        const MachineOptions& options; // KanaLock and RomaKana switch romaji input
        JoystickPorts& joysticks;      // their port bytes idle at every reset
    };

    struct HeldKey {
        uint8_t code = 0;
        uint8_t hostKey = 0; // 0 for codes injected by the joystick keys
    };

    explicit KeyboardController(const Wiring& wiring) : w_(wiring) {}

    KeyboardState state;

    // Run-time state, cleared by reset.
    uint8_t dataByte = 0;
    uint8_t keyStatus = 0;
    std::array<HeldKey, kMaxHeld> heldKeys{};
    uint8_t heldCount = 0;
    uint8_t repeatCountdown = 0;
    uint8_t modifiers = 0; // keymod bits, set by the key mapper
    RomajiConverter romaji;

    // Ports.
    uint8_t readData();
    uint8_t readStatus();
    void writeData(uint8_t value);
    void writeCommand(uint8_t value);

    // Keys.
    void keyDown(uint8_t code, uint8_t hostKey);
    void keyUpByHostKey(uint8_t hostKey);
    void keyUpByCode(uint8_t code);
    void emit();
    // Once per frame, before the host input is polled.
    void repeatStep();
    // The host keyboard was lost or given up: held keys, repeat, code,
    // status and modifiers are forgotten.
    void dropKeyState();
    bool normalMode() const { return state.commandMode == 0; }

    // The cursor keys and SPACE as a joystick on port 1 (active low).
    uint8_t keyJoyBits() const { return keyJoyBits_; }
    void setKeyJoyBits(uint8_t bits) { keyJoyBits_ = bits; }

    void reset();
    // Reset, then the block.
    bool load(StateSource& source);
    bool save(StateSink& sink) const { return saveBlock(sink, state); }

  private:
    void removeHeld(int index);
    // A paste or kana byte offered by a status read.
    void offer(uint8_t code);

    Wiring w_;
    uint8_t keyJoyBits_ = 0x3F;
};

} // namespace kivrel
