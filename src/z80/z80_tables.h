// SPDX-License-Identifier: GPL-3.0-or-later
// Constant tables of the Z80 interpreter: flag lookups and the base cost of
// every opcode on the main, ED and index pages.
#pragma once

#include <array>
#include <cstdint>

namespace kivrel::z80 {

constexpr uint8_t kFlagS = 0x80;
constexpr uint8_t kFlagZ = 0x40;
constexpr uint8_t kFlagH = 0x10;
constexpr uint8_t kFlagPV = 0x04;
constexpr uint8_t kFlagN = 0x02;
constexpr uint8_t kFlagC = 0x01;
// Bits 5 and 3. The default model never computes them: operations that
// build F anew clear them, operations that touch only some flags keep them.
// The exact model computes them as the chip does.
constexpr uint8_t kFlagsUndocumented = 0x28;

// flagTable: S from bit 7, Z for 0, P/V for even parity.
constexpr std::array<uint8_t, 256> makeFlagTable() {
    std::array<uint8_t, 256> t{};
    for (int v = 0; v < 256; ++v) {
        int ones = 0;
        for (int b = 0; b < 8; ++b)
            ones += (v >> b) & 1;
        t[v] =
            static_cast<uint8_t>((v & 0x80) | (v == 0 ? kFlagZ : 0) | ((ones & 1) ? 0 : kFlagPV));
    }
    return t;
}
inline constexpr std::array<uint8_t, 256> flagTable = makeFlagTable();

// S and Z only.
constexpr std::array<uint8_t, 256> makeSignZeroTable() {
    std::array<uint8_t, 256> t{};
    for (int v = 0; v < 256; ++v)
        t[v] = static_cast<uint8_t>((v & 0x80) | (v == 0 ? kFlagZ : 0));
    return t;
}
inline constexpr std::array<uint8_t, 256> signZeroTable = makeSignZeroTable();

// Flags of 8-bit INC by result (carry to be merged in by the caller).
constexpr std::array<uint8_t, 256> makeIncTable() {
    std::array<uint8_t, 256> t{};
    for (int res = 0; res < 256; ++res)
        t[res] =
            static_cast<uint8_t>((res & 0x80) | (res == 0 ? kFlagZ : 0) |
                                 ((res & 0x0F) == 0 ? kFlagH : 0) | (res == 0x80 ? kFlagPV : 0));
    return t;
}
inline constexpr std::array<uint8_t, 256> incFlagTable = makeIncTable();

// Flags of 8-bit DEC by result: H when the operand's low nibble was 0,
// which is when the result's low nibble is 0xF.
constexpr std::array<uint8_t, 256> makeDecTable() {
    std::array<uint8_t, 256> t{};
    for (int res = 0; res < 256; ++res)
        t[res] = static_cast<uint8_t>((res & 0x80) | (res == 0 ? kFlagZ : 0) |
                                      ((res & 0x0F) == 0x0F ? kFlagH : 0) |
                                      (res == 0x7F ? kFlagPV : 0) | kFlagN);
    return t;
}
inline constexpr std::array<uint8_t, 256> decFlagTable = makeDecTable();

// Main page base costs. Prefix bytes cost nothing here; their pages charge
// the whole instruction. Conditional and always-extra paths add in the
// handler: JR +5 (JR cc and DJNZ when taken), RET +6 (RET cc when taken),
// CALL +7 (CALL cc when taken).
// clang-format off
inline constexpr std::array<uint8_t, 256> mainCost = {
    //       0   1   2   3   4   5   6   7   8   9   A   B   C   D   E   F
    /* 0 */  4, 10,  7,  6,  4,  4,  7,  4,  4, 11,  7,  6,  4,  4,  7,  4,
    /* 1 */  8, 10,  7,  6,  4,  4,  7,  4,  7, 11,  7,  6,  4,  4,  7,  4,
    /* 2 */  7, 10, 16,  6,  4,  4,  7,  4,  7, 11, 16,  6,  4,  4,  7,  4,
    /* 3 */  7, 10, 13,  6, 11, 11, 10,  4,  7, 11, 13,  6,  4,  4,  7,  4,
    /* 4 */  4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4,
    /* 5 */  4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4,
    /* 6 */  4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4,
    /* 7 */  7,  7,  7,  7,  7,  7,  4,  7,  4,  4,  4,  4,  4,  4,  7,  4,
    /* 8 */  4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4,
    /* 9 */  4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4,
    /* A */  4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4,
    /* B */  4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4,
    /* C */  5, 10, 10, 10, 10, 11,  7, 11,  5,  4, 10,  0, 10, 10,  7, 11,
    /* D */  5, 10, 10, 11, 10, 11,  7, 11,  5,  4, 10, 11, 10,  0,  7, 11,
    /* E */  5, 10, 10, 19, 10, 11,  7, 11,  5,  4, 10,  4, 10,  0,  7, 11,
    /* F */  5, 10, 10,  4, 10, 11,  7, 11,  5,  6, 10,  4, 10,  0,  7, 11,
};
// clang-format on

// ED page costs, prefix included. RETN and RETI charge 8 here and 6 in the
// handler; block instructions add 5 per repetition in the handler. An
// undefined ED opcode costs 8, as on the real processor, so that no stretch
// of memory can stall a run slice.
constexpr std::array<uint8_t, 256> makeEdCost() {
    std::array<uint8_t, 256> t{};
    for (auto& c : t)
        c = 8;
    for (int op = 0x40; op <= 0x7F; op += 8) {
        t[op] = 12;     // IN r,(C)
        t[op + 1] = 12; // OUT (C),r
        t[op + 2] = 15; // SBC/ADC HL,rr
        t[op + 3] = 20; // LD (nn),rr / LD rr,(nn)
        t[op + 4] = 8;  // NEG
        t[op + 5] = 8;  // RETN/RETI (+6 in the handler)
        t[op + 6] = 8;  // IM
    }
    t[0x47] = 9;
    t[0x4F] = 9;
    t[0x57] = 9;
    t[0x5F] = 9;
    t[0x67] = 18;
    t[0x6F] = 18;
    t[0x77] = 8;
    t[0x7F] = 8;
    for (int row = 0xA0; row <= 0xB8; row += 8)
        for (int k = 0; k < 4; ++k)
            t[row + k] = 16;
    return t;
}
inline constexpr std::array<uint8_t, 256> edCost = makeEdCost();

// Index page (DD/FD) costs, prefix included. An opcode without an index
// meaning ignores the prefix: the prefix costs 4, as on the real processor,
// and the opcode then runs unprefixed at its own cost (0x76 is charged 19).
constexpr std::array<uint8_t, 256> makeIndexCost() {
    std::array<uint8_t, 256> t{};
    for (auto& c : t)
        c = 4;
    for (int op : {0x09, 0x19, 0x29, 0x39})
        t[op] = 15;
    t[0x21] = 14;
    t[0x22] = 20;
    t[0x2A] = 20;
    t[0x23] = 10;
    t[0x2B] = 10;
    for (int op : {0x24, 0x25, 0x2C, 0x2D, 0x26, 0x2E})
        t[op] = 9;
    t[0x34] = 23;
    t[0x35] = 23;
    t[0x36] = 19;
    for (int op : {0x44, 0x4C, 0x54, 0x5C, 0x7C, 0x45, 0x4D, 0x55, 0x5D, 0x7D, 0x60, 0x61,
                   0x62, 0x63, 0x65, 0x67, 0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6F, 0x64, 0x6D})
        t[op] = 9;
    for (int op :
         {0x46, 0x4E, 0x56, 0x5E, 0x66, 0x6E, 0x7E, 0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x77})
        t[op] = 19;
    for (int k = 0; k < 8; ++k) {
        t[0x84 + k * 8] = 9;
        t[0x85 + k * 8] = 9;
        t[0x86 + k * 8] = 19;
    }
    t[0x76] = 19;
    t[0xCB] = 20; // +3 in the handler for everything but BIT
    t[0xE1] = 14;
    t[0xE3] = 23;
    t[0xE5] = 15;
    t[0xE9] = 8;
    t[0xF9] = 10;
    return t;
}
inline constexpr std::array<uint8_t, 256> indexCost = makeIndexCost();

// Index page costs of the exact model, as the chip takes them: the forms on
// IXH and IXL cost 8 (11 for LD IXH,n and LD IXL,n), and an opcode without
// an index meaning costs 4 for the prefix here and its own cost when it
// runs (DD 76 is HALT after the prefix: 8 in all).
constexpr std::array<uint8_t, 256> makeIndexCostExact() {
    std::array<uint8_t, 256> t = makeIndexCost();
    for (int op :
         {0x24, 0x25, 0x2C, 0x2D, 0x44, 0x4C, 0x54, 0x5C, 0x7C, 0x45, 0x4D, 0x55, 0x5D, 0x7D,
          0x60, 0x61, 0x62, 0x63, 0x65, 0x67, 0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6F, 0x64, 0x6D})
        t[op] = 8;
    t[0x26] = 11;
    t[0x2E] = 11;
    for (int k = 0; k < 8; ++k) {
        t[0x84 + k * 8] = 8;
        t[0x85 + k * 8] = 8;
    }
    t[0x76] = 4;
    return t;
}
inline constexpr std::array<uint8_t, 256> indexCostExact = makeIndexCostExact();

} // namespace kivrel::z80
