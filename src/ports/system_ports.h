// SPDX-License-Identifier: GPL-3.0-or-later
// System control ports.
//
//   0x1C/0x1D write  bits 0-2 function, bit 4 value v:
//                    0 ROM switch (after one more instruction): v=0 ROM mapped, v=1 RAM
//                    1 display off = v      5 beeper level = v     2,3,4,6,7 nothing
//   0x1C read        0x80 after a reset by the user, else 0x00; 0x1D reads 0x00
//   0x21 write/read  bit 0 frame interrupt enable
//   0x51 write       functions 6 and 7 choose the colour source of host colour
//                    slots 0x50-0x5F and 0x40-0x4F (function 5 is the mouse
//                    strobe of the joystick ports)
//   0x51 read        bit 7 is set during the active part of a visible line
//                    (inBlanking 0); bits 0-6 come from the joystick ports
//
// This device holds the switches; the port bus carries their effects to the
// memory map, the video colours and the beeper.
//
// The 16-byte state block also carries the kanji ROM port's fields.
#pragma once

#include <array>
#include <cstdint>

#include "foundation/state_block.h"

namespace kivrel {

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

    // The state block's layout.
    template <class Record, class Io> static constexpr void fields(Record& s, Io& io) {
        io.u32(s.kanjiOffset);
        io.u16(s.kanjiCode);
        io.u8(s.userReset);
        io.u8(s.romEnabled);
        io.u8(s.displayOff);
        io.u8(s.paletteSelect50);
        io.u8(s.paletteSelect40);
        io.u8(s.frameIrqEnable);
        io.u8(s.kanjiState);
        io.bytes(s.reserved);
    }
};
static_assert(blockSize<SystemPortState>() == SystemPortState::kBlockSize);

class SystemPorts {
  public:
    SystemPortState state;
    // 0 during the active part of a visible line; written by the scheduler.
    uint8_t inBlanking = 0;

    void reset();
    // Reset, then the block.
    bool load(StateSource& source);
    bool save(StateSink& sink) const { return saveBlock(sink, state); }
    void markUserReset() { state.userReset = 1; }

    uint8_t readSystemControl(uint16_t port) const;
    void writeIrqMask(uint8_t value) { state.frameIrqEnable = value & 1; }
    uint8_t readIrqMask() const { return state.frameIrqEnable & 1; }
    // Bit 7 of port 0x51 over the joystick ports' bits 0-6.
    uint8_t withBlankingBit(uint8_t joystickBits) const {
        return inBlanking ? static_cast<uint8_t>(joystickBits & 0x7F)
                          : static_cast<uint8_t>(joystickBits | 0x80);
    }

    // The ROM switch's deferred half (value as written to the port): the
    // new romEnabled, 1 for the ROM and 0 for RAM.
    static uint8_t romEnabledAfterSwitch(uint8_t value) { return (value & 0x10) ? 0 : 1; }
    // Palette source switches of port 0x51; true when the source changed.
    bool selectPalette40(uint8_t v) { return select(state.paletteSelect40, v); }
    bool selectPalette50(uint8_t v) { return select(state.paletteSelect50, v); }

  private:
    static bool select(uint8_t& source, uint8_t v) {
        if (v == source) return false;
        source = v;
        return true;
    }
};

} // namespace kivrel
