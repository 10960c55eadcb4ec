// SPDX-License-Identifier: GPL-3.0-or-later
// The Z80 register file. Its 30-byte image is also the processor's state
// block in snapshot files:
//
//   0 F   1 A   2 C   3 B   4 E   5 D   6 L   7 H   (pairs stored low byte first)
//   8 IX  10 IY  12 PC  14 SP  16 AF'  18 BC'  20 DE'  22 HL'  (16-bit, little-endian)
//   24 I  25 interrupt mode  26 R  27 rBit7  28 cpuFlags (16-bit)
//
// cpuFlags: bit 0 maskable interrupts disabled (IFF1 clear), bit 1 NMI in
// service (the default model's; the exact model accepts every NMI edge and
// leaves it 0), bit 2 halted.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/state_block.h"

namespace kivrel {

namespace cpuflag {
constexpr uint16_t kInterruptsDisabled = 0x01;
constexpr uint16_t kNmiInService = 0x02;
constexpr uint16_t kHalted = 0x04;
} // namespace cpuflag

struct CpuState {
    static constexpr size_t kBlockSize = 30;

    uint8_t f = 0, a = 0;
    uint16_t bc = 0, de = 0, hl = 0;
    uint16_t ix = 0, iy = 0, pc = 0, sp = 0;
    uint16_t af2 = 0, bc2 = 0, de2 = 0, hl2 = 0;
    uint8_t i = 0;
    uint8_t im = 0;
    // All eight bits count; the program sees bit 7 from rBit7 instead.
    uint8_t r = 0;
    // The value last written by LD R,A; only bit 7 is used.
    uint8_t rBit7 = 0;
    uint16_t cpuFlags = 0;

    uint8_t b() const { return static_cast<uint8_t>(bc >> 8); }
    uint8_t c() const { return static_cast<uint8_t>(bc); }
    uint8_t d() const { return static_cast<uint8_t>(de >> 8); }
    uint8_t e() const { return static_cast<uint8_t>(de); }
    uint8_t h() const { return static_cast<uint8_t>(hl >> 8); }
    uint8_t l() const { return static_cast<uint8_t>(hl); }
    uint16_t af() const { return static_cast<uint16_t>((a << 8) | f); }
    // R as LD A,R shows it.
    uint8_t visibleR() const { return static_cast<uint8_t>((r & 0x7F) | (rBit7 & 0x80)); }
    bool interruptsEnabled() const { return !(cpuFlags & cpuflag::kInterruptsDisabled); }
    bool halted() const { return cpuFlags & cpuflag::kHalted; }

    // The state block's layout.
    template <class Record, class Io> static constexpr void fields(Record& s, Io& io) {
        io.u8(s.f);
        io.u8(s.a);
        io.u16(s.bc);
        io.u16(s.de);
        io.u16(s.hl);
        io.u16(s.ix);
        io.u16(s.iy);
        io.u16(s.pc);
        io.u16(s.sp);
        io.u16(s.af2);
        io.u16(s.bc2);
        io.u16(s.de2);
        io.u16(s.hl2);
        io.u8(s.i);
        io.u8(s.im);
        io.u8(s.r);
        io.u8(s.rBit7);
        io.u16(s.cpuFlags);
    }
};
static_assert(blockSize<CpuState>() == CpuState::kBlockSize);

namespace cpuhold {
// Nothing may interrupt before the next instruction: EI has just run, or a
// RETN/RETI that changed IFF1.
constexpr uint8_t kMaskable = 0x01;
// A DD/FD prefix has been fetched and the instruction it belongs to has not:
// neither interrupt is accepted in between.
constexpr uint8_t kPrefix = 0x02;
// LD A,I or LD A,R has just run: a maskable interrupt accepted now leaves
// P/V clear in the flags the handler sees.
constexpr uint8_t kAfterLdAir = 0x04;
// An NMI has just been accepted: a second one before the next instruction
// is lost.
constexpr uint8_t kAfterNmi = 0x08;
} // namespace cpuhold

// The processor's internal state that the 30-byte block has no room for.
// Only the exact model (Z80Model::Exact) keeps it. A machine may save it as
// a block of its own; without one, settleLoadedState() derives the least
// surprising values after the 30-byte block is loaded.
struct CpuHiddenState {
    static constexpr size_t kBlockSize = 5;

    // The internal address latch (WZ) that leaks into flags 5 and 3 of
    // BIT n,(HL).
    uint16_t memptr = 0;
    // The flags the previous instruction computed, 0 when it computed none;
    // SCF and CCF take flags 5 and 3 from it.
    uint8_t q = 0;
    // The copy of the interrupt enable that NMI keeps and RETN restores;
    // LD A,I and LD A,R show it in P/V.
    uint8_t iff2 = 0;
    // cpuhold bits for the instruction boundary the processor stands at.
    uint8_t hold = 0;

    bool operator==(const CpuHiddenState&) const = default;

    template <class Record, class Io> static constexpr void fields(Record& s, Io& io) {
        io.u16(s.memptr);
        io.u8(s.q);
        io.u8(s.iff2);
        io.u8(s.hold);
    }
};
static_assert(blockSize<CpuHiddenState>() == CpuHiddenState::kBlockSize);

} // namespace kivrel
