// SPDX-License-Identifier: GPL-3.0-or-later
// Single instructions on a flat machine: result registers, flags and cost
// together.
#include <gtest/gtest.h>

#include <vector>

#include "flat_z80.h"

namespace kivrel {
namespace {

using test::FlatZ80;

struct Regs {
    uint8_t a = 0, f = 0;
    uint16_t bc = 0, de = 0, hl = 0, ix = 0, iy = 0, sp = 0xF000;
};

struct InstructionCase {
    const char* name;
    std::vector<uint8_t> code; // placed at 0x1000
    Regs before;
    Regs after;
    uint16_t pcAfter;
    uint32_t cycles;
};

void PrintTo(const InstructionCase& c, std::ostream* os) {
    *os << c.name;
}

class Instruction : public ::testing::TestWithParam<InstructionCase> {};

TEST_P(Instruction, ResultFlagsAndCost) {
    const InstructionCase& c = GetParam();
    FlatZ80 m;
    for (size_t i = 0; i < c.code.size(); ++i)
        m.ram[0x1000 + i] = c.code[i];
    m.ram[0x2000] = 0x5A; // a memory operand for (HL)/(IX+d) forms
    m.ram[0xF000] = 0x34; // a return address on the stack: 0x1234
    m.ram[0xF001] = 0x12;
    CpuState& s = m.cpu.state;
    s.pc = 0x1000;
    s.a = c.before.a;
    s.f = c.before.f;
    s.bc = c.before.bc;
    s.de = c.before.de;
    s.hl = c.before.hl;
    s.ix = c.before.ix;
    s.iy = c.before.iy;
    s.sp = c.before.sp;
    EXPECT_EQ(m.step(), c.cycles);
    EXPECT_EQ(s.a, c.after.a);
    EXPECT_EQ(s.f, c.after.f) << "F";
    EXPECT_EQ(s.bc, c.after.bc);
    EXPECT_EQ(s.de, c.after.de);
    EXPECT_EQ(s.hl, c.after.hl);
    EXPECT_EQ(s.ix, c.after.ix);
    EXPECT_EQ(s.iy, c.after.iy);
    EXPECT_EQ(s.sp, c.after.sp);
    EXPECT_EQ(s.pc, c.pcAfter);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(MainPage, Instruction, ::testing::Values(
    InstructionCase{"AND_0F_of_F0", {0xE6, 0x0F}, {.a = 0xF0}, {.a = 0x00, .f = 0x54}, 0x1002, 7},
    InstructionCase{"OR_0_of_0", {0xF6, 0x00}, {.a = 0x00, .f = 0xFF}, {.a = 0x00, .f = 0x44}, 0x1002, 7},
    InstructionCase{"ADD_overflow", {0xC6, 0x01}, {.a = 0x7F}, {.a = 0x80, .f = 0x94}, 0x1002, 7},
    InstructionCase{"SUB_overflow", {0xD6, 0x01}, {.a = 0x80}, {.a = 0x7F, .f = 0x16}, 0x1002, 7},
    InstructionCase{"ADC_carry_in", {0xCE, 0x0F}, {.a = 0xF0, .f = 0x01}, {.a = 0x00, .f = 0x51}, 0x1002, 7},
    InstructionCase{"SBC_borrow_in", {0xDE, 0x00}, {.a = 0x00, .f = 0x01}, {.a = 0xFF, .f = 0x93}, 0x1002, 7},
    InstructionCase{"CP_keeps_A", {0xFE, 0x42}, {.a = 0x42}, {.a = 0x42, .f = 0x42}, 0x1002, 7},
    InstructionCase{"SUB_A", {0x97}, {.a = 0x37, .f = 0x29}, {.a = 0x00, .f = 0x42}, 0x1001, 4},
    InstructionCase{"XOR_A", {0xAF}, {.a = 0x37, .f = 0xFF}, {.a = 0x00, .f = 0x44}, 0x1001, 4},
    InstructionCase{"CP_A", {0xBF}, {.a = 0x37}, {.a = 0x37, .f = 0x42}, 0x1001, 4},
    InstructionCase{"INC_A_wraps_keeps_C", {0x3C}, {.a = 0xFF, .f = 0x01}, {.a = 0x00, .f = 0x51}, 0x1001, 4},
    InstructionCase{"INC_A_7F", {0x3C}, {.a = 0x7F}, {.a = 0x80, .f = 0x94}, 0x1001, 4},
    InstructionCase{"DEC_A_10", {0x3D}, {.a = 0x10}, {.a = 0x0F, .f = 0x12}, 0x1001, 4},
    InstructionCase{"DEC_A_80", {0x3D}, {.a = 0x80, .f = 0x01}, {.a = 0x7F, .f = 0x17}, 0x1001, 4},
    InstructionCase{"INC_HL_mem", {0x34}, {.hl = 0x2000}, {.f = 0x00, .hl = 0x2000}, 0x1001, 11},
    InstructionCase{"ADD_A_HL_mem", {0x86}, {.a = 0x01, .hl = 0x2000}, {.a = 0x5B, .f = 0x00, .hl = 0x2000}, 0x1001, 7},
    InstructionCase{"ADD_HL_BC_half_and_full_carry", {0x09}, {.f = 0xC4, .bc = 0x0001, .hl = 0xFFFF},
                    {.f = 0xD5, .bc = 0x0001, .hl = 0x0000}, 0x1001, 11},
    InstructionCase{"DAA_after_15_plus_27", {0x27}, {.a = 0x3C}, {.a = 0x42, .f = 0x14}, 0x1001, 4},
    InstructionCase{"DAA_after_99_plus_01", {0x27}, {.a = 0x9A}, {.a = 0x00, .f = 0x55}, 0x1001, 4},
    InstructionCase{"DAA_after_subtraction", {0x27}, {.a = 0x0F, .f = 0x02}, {.a = 0x09, .f = 0x06}, 0x1001, 4},
    InstructionCase{"CPL_keeps_undocumented", {0x2F}, {.a = 0x0F, .f = 0x28}, {.a = 0xF0, .f = 0x3A}, 0x1001, 4},
    InstructionCase{"SCF_keeps_undocumented", {0x37}, {.f = 0xFE}, {.f = 0xED}, 0x1001, 4},
    InstructionCase{"CCF_moves_C_to_H", {0x3F}, {.f = 0x01}, {.f = 0x10}, 0x1001, 4},
    InstructionCase{"RLCA", {0x07}, {.a = 0x81, .f = 0xEC}, {.a = 0x03, .f = 0xED}, 0x1001, 4},
    InstructionCase{"RRA", {0x1F}, {.a = 0x01, .f = 0x00}, {.a = 0x00, .f = 0x01}, 0x1001, 4},
    InstructionCase{"JR_taken", {0x18, 0xFE}, {}, {}, 0x1000, 12},
    InstructionCase{"JR_NZ_not_taken", {0x20, 0x10}, {.f = 0x40}, {.f = 0x40}, 0x1002, 7},
    InstructionCase{"JR_NZ_taken_backwards", {0x20, 0x80}, {}, {}, 0x0F82, 12},
    InstructionCase{"DJNZ_taken", {0x10, 0x05}, {.bc = 0x0200}, {.bc = 0x0100}, 0x1007, 13},
    InstructionCase{"DJNZ_ends", {0x10, 0x05}, {.bc = 0x0100}, {.bc = 0x0000}, 0x1002, 8},
    InstructionCase{"JP_cc_not_taken", {0xCA, 0x00, 0x30}, {}, {}, 0x1003, 10},
    InstructionCase{"JP_cc_taken", {0xCA, 0x00, 0x30}, {.f = 0x40}, {.f = 0x40}, 0x3000, 10},
    InstructionCase{"CALL", {0xCD, 0x00, 0x30}, {}, {.sp = 0xEFFE}, 0x3000, 17},
    InstructionCase{"CALL_cc_not_taken", {0xC4, 0x00, 0x30}, {.f = 0x40}, {.f = 0x40}, 0x1003, 10},
    InstructionCase{"RET", {0xC9}, {}, {.sp = 0xF002}, 0x1234, 10},
    InstructionCase{"RET_cc_taken", {0xD8}, {.f = 0x01}, {.f = 0x01, .sp = 0xF002}, 0x1234, 11},
    InstructionCase{"RET_cc_not_taken", {0xD8}, {}, {}, 0x1001, 5},
    InstructionCase{"RST_38", {0xFF}, {}, {.sp = 0xEFFE}, 0x0038, 11},
    InstructionCase{"JP_HL", {0xE9}, {.hl = 0x4321}, {.hl = 0x4321}, 0x4321, 4},
    InstructionCase{"EX_SP_HL", {0xE3}, {.hl = 0xABCD}, {.hl = 0x1234}, 0x1001, 19},
    InstructionCase{"POP_AF", {0xF1}, {}, {.a = 0x12, .f = 0x34, .sp = 0xF002}, 0x1001, 10}));

INSTANTIATE_TEST_SUITE_P(CbEdPages, Instruction, ::testing::Values(
    InstructionCase{"SLL_B", {0xCB, 0x30}, {.bc = 0x8000}, {.f = 0x01, .bc = 0x0100}, 0x1002, 8},
    InstructionCase{"RL_C_through_carry", {0xCB, 0x11}, {.f = 0x01, .bc = 0x0080}, {.f = 0x01, .bc = 0x0001}, 0x1002, 8},
    InstructionCase{"SRA_A", {0xCB, 0x2F}, {.a = 0x81}, {.a = 0xC0, .f = 0x85}, 0x1002, 8},
    InstructionCase{"RRC_HL_mem", {0xCB, 0x0E}, {.hl = 0x2000}, {.f = 0x04, .hl = 0x2000}, 0x1002, 15},
    InstructionCase{"BIT_7_A_set", {0xCB, 0x7F}, {.a = 0x80, .f = 0x01}, {.a = 0x80, .f = 0x91}, 0x1002, 8},
    InstructionCase{"BIT_0_A_clear", {0xCB, 0x47}, {.a = 0x80}, {.a = 0x80, .f = 0x50}, 0x1002, 8},
    InstructionCase{"BIT_1_HL_mem", {0xCB, 0x4E}, {.hl = 0x2000}, {.f = 0x10, .hl = 0x2000}, 0x1002, 12},
    InstructionCase{"SET_7_HL_mem", {0xCB, 0xFE}, {.f = 0x28, .hl = 0x2000}, {.f = 0x28, .hl = 0x2000}, 0x1002, 15},
    InstructionCase{"NEG_80", {0xED, 0x44}, {.a = 0x80}, {.a = 0x80, .f = 0x87}, 0x1002, 8},
    InstructionCase{"NEG_0", {0xED, 0x44}, {.a = 0x00}, {.a = 0x00, .f = 0x42}, 0x1002, 8},
    InstructionCase{"SBC_HL_HL_no_carry", {0xED, 0x62}, {.hl = 0x1234}, {.f = 0x42}, 0x1002, 15},
    InstructionCase{"SBC_HL_HL_carry", {0xED, 0x62}, {.f = 0x01, .hl = 0x1234}, {.f = 0x93, .hl = 0xFFFF}, 0x1002, 15},
    InstructionCase{"ADC_HL_DE_overflow", {0xED, 0x5A}, {.de = 0x0001, .hl = 0x7FFF},
                    {.f = 0x94, .de = 0x0001, .hl = 0x8000}, 0x1002, 15},
    InstructionCase{"LD_DE_nn_indirect", {0xED, 0x5B, 0x00, 0xF0}, {}, {.de = 0x1234}, 0x1004, 20},
    InstructionCase{"RRD", {0xED, 0x67}, {.a = 0x12, .hl = 0x2000}, {.a = 0x1A, .f = 0x00, .hl = 0x2000}, 0x1002, 18},
    InstructionCase{"RETN", {0xED, 0x45}, {}, {.sp = 0xF002}, 0x1234, 14},
    InstructionCase{"IM_1", {0xED, 0x56}, {}, {}, 0x1002, 8},
    InstructionCase{"undefined_ED_00", {0xED, 0x00}, {.f = 0xFF}, {.f = 0xFF}, 0x1002, 8},
    InstructionCase{"undefined_ED_77", {0xED, 0x77}, {.a = 0x11}, {.a = 0x11}, 0x1002, 8},
    InstructionCase{"LDI_BC_to_zero", {0xED, 0xA0}, {.f = 0xEB, .bc = 0x0001, .de = 0x3000, .hl = 0x2000},
                    {.f = 0xE9, .bc = 0x0000, .de = 0x3001, .hl = 0x2001}, 0x1002, 16},
    InstructionCase{"CPI_match", {0xED, 0xA1}, {.a = 0x5A, .bc = 0x0002, .hl = 0x2000},
                    {.a = 0x5A, .f = 0x46, .bc = 0x0001, .hl = 0x2001}, 0x1002, 16}));

INSTANTIATE_TEST_SUITE_P(IndexPages, Instruction, ::testing::Values(
    InstructionCase{"LD_A_IXH", {0xDD, 0x7C}, {.ix = 0x1234}, {.a = 0x12, .ix = 0x1234}, 0x1002, 9},
    InstructionCase{"LD_A_IXL", {0xDD, 0x7D}, {.ix = 0x1234}, {.a = 0x34, .ix = 0x1234}, 0x1002, 9},
    InstructionCase{"CP_IXH_equal", {0xDD, 0xBC}, {.a = 0x12, .ix = 0x1234}, {.a = 0x12, .f = 0x42, .ix = 0x1234}, 0x1002, 9},
    InstructionCase{"CP_IXL_differs", {0xDD, 0xBD}, {.a = 0x12, .ix = 0x1234}, {.a = 0x12, .f = 0x93, .ix = 0x1234}, 0x1002, 9},
    InstructionCase{"AND_IXH", {0xDD, 0xA4}, {.a = 0xFF, .ix = 0x0F00}, {.a = 0x0F, .f = 0x14, .ix = 0x0F00}, 0x1002, 9},
    InstructionCase{"LD_IYL_n", {0xFD, 0x2E, 0x99}, {.iy = 0x1234}, {.iy = 0x1299}, 0x1003, 9},
    InstructionCase{"LD_IY_nn_keeps_IX", {0xFD, 0x21, 0x34, 0x12}, {.ix = 0x5555}, {.ix = 0x5555, .iy = 0x1234}, 0x1004, 14},
    InstructionCase{"LD_H_IX_d_plain_H", {0xDD, 0x66, 0x05}, {.ix = 0x1FFB}, {.hl = 0x5A00, .ix = 0x1FFB}, 0x1003, 19},
    InstructionCase{"ADD_A_IX_negative_d", {0xDD, 0x86, 0xF0}, {.a = 0x01, .ix = 0x2010}, {.a = 0x5B, .ix = 0x2010}, 0x1003, 19},
    InstructionCase{"ADD_IX_IX", {0xDD, 0x29}, {.ix = 0x8000}, {.f = 0x01, .ix = 0x0000}, 0x1002, 15},
    InstructionCase{"JP_IX", {0xDD, 0xE9}, {.ix = 0x4000}, {.ix = 0x4000}, 0x4000, 8},
    InstructionCase{"EX_SP_IY", {0xFD, 0xE3}, {.iy = 0xABCD}, {.iy = 0x1234}, 0x1002, 23},
    InstructionCase{"DDCB_BIT_0", {0xDD, 0xCB, 0x05, 0x46}, {.ix = 0x1FFB}, {.f = 0x50, .ix = 0x1FFB}, 0x1004, 20},
    InstructionCase{"DDCB_RLC", {0xDD, 0xCB, 0x05, 0x06}, {.ix = 0x1FFB}, {.f = 0x84, .ix = 0x1FFB}, 0x1004, 23},
    InstructionCase{"ignored_prefix_runs_alone", {0xDD, 0x40}, {.bc = 0x1200}, {.bc = 0x1200}, 0x1001, 4}));
// clang-format on

TEST(InstructionMemory, IndexedWritesAndWrappingDisplacements) {
    FlatZ80 m;
    // DD CB 05 06: RLC (IX+5) writes back and leaves every register alone.
    m.load(0x1000, {0xDD, 0xCB, 0x05, 0x06});
    m.cpu.state.pc = 0x1000;
    m.cpu.state.ix = 0x1FFB;
    m.step();
    EXPECT_EQ(m.ram[0x2000], 0x00); // 0x00 rotated is 0x00
    // IX = 0x0010 with d = 0xF0 addresses 0x0000; IX = 0xFFFF with d = 1 too.
    m.ram[0x0000] = 0x77;
    m.load(0x1000, {0xDD, 0x7E, 0xF0, 0xFD, 0x46, 0x01});
    m.cpu.state.pc = 0x1000;
    m.cpu.state.ix = 0x0010;
    m.cpu.state.iy = 0xFFFF;
    m.step();
    m.step();
    EXPECT_EQ(m.cpu.state.a, 0x77);
    EXPECT_EQ(m.cpu.state.b(), 0x77);
    // LD (IX+d),n reads d before n.
    m.load(0x1000, {0xDD, 0x36, 0x02, 0xAB});
    m.cpu.state.pc = 0x1000;
    m.cpu.state.ix = 0x3000;
    EXPECT_EQ(m.step(), 19u);
    EXPECT_EQ(m.ram[0x3002], 0xAB);
}

TEST(InstructionFlags, UndocumentedBitsAreKeptOrCleared) {
    FlatZ80 m;
    // POP AF with F = 0xFF; SCF keeps bits 5 and 3; ADD A,0 clears them.
    m.ram[0xF000] = 0xFF;
    m.ram[0xF001] = 0x00;
    m.load(0x1000, {0xF1, 0x37, 0xC6, 0x00});
    m.cpu.state.pc = 0x1000;
    m.cpu.state.sp = 0xF000;
    m.step();
    m.step();
    EXPECT_EQ(m.cpu.state.f & 0x28, 0x28);
    m.step();
    EXPECT_EQ(m.cpu.state.f & 0x28, 0x00);
}

TEST(RefreshRegister, CountsOpcodeFetchesNotOperands) {
    struct Case {
        std::vector<uint8_t> code;
        int steps;
        uint8_t expectedR;
    };
    const Case cases[] = {
        {{0x00}, 1, 1},                   // NOP
        {{0xCB, 0x00}, 1, 2},             // prefixed: two fetches
        {{0xED, 0xB0}, 1, 2},             // LDIR with BC=0 runs once per step
        {{0xDD, 0xCB, 0x00, 0x06}, 1, 2}, // DDCB: displacement and operation not counted
        {{0xDD, 0x40}, 2, 3},             // ignored prefix: prefix, page fetch, fetch again
        {{0xDD, 0xDD, 0x00}, 3, 5},
    };
    for (const auto& c : cases) {
        FlatZ80 m;
        for (size_t i = 0; i < c.code.size(); ++i)
            m.ram[0x1000 + i] = c.code[i];
        m.cpu.state.pc = 0x1000;
        m.cpu.state.r = 0;
        m.cpu.state.bc = 5;
        for (int i = 0; i < c.steps; ++i)
            m.step();
        EXPECT_EQ(m.cpu.state.r, c.expectedR) << int(c.code[0]) << " " << c.code.size();
    }
}

TEST(RefreshRegister, BitSevenIsWhatTheProgramWrote) {
    FlatZ80 m;
    // LD A,0x80 ; LD R,A ; NOP x 200 ; LD A,R
    m.load(0x1000, {0x3E, 0x80, 0xED, 0x4F});
    m.load(0x1004 + 200, {0xED, 0x5F});
    m.cpu.state.pc = 0x1000;
    for (int i = 0; i < 2 + 200 + 1; ++i)
        m.step();
    // R counts on from 0x80 by 200 NOPs and the two fetches of LD A,R; the
    // program sees bit 7 as written.
    EXPECT_EQ(m.cpu.state.a, static_cast<uint8_t>(0x80 | ((0x80 + 202) & 0x7F)));
    EXPECT_EQ(m.cpu.state.a & 0x80, 0x80);
}

TEST(PortAddresses, EveryFormUsesTheRightHighByte) {
    FlatZ80 m;
    m.bus.inputs[0x40] = 0x9C;
    m.load(0x1000, {
                       0xDB, 0x40, // IN A,(0x40): port A*256+0x40
                       0xD3, 0x41, // OUT (0x41),A
                       0xED, 0x78, // IN A,(C)
                       0xED, 0x41, // OUT (C),B
                       0xED, 0x71, // OUT (C),0
                       0xED, 0xA3, // OUTI: B decremented first
                       0xED, 0xA2, // INI: BC before the decrement
                   });
    m.cpu.state.pc = 0x1000;
    m.cpu.state.a = 0x12;
    m.cpu.state.bc = 0x0540;
    m.cpu.state.hl = 0x2000;
    m.ram[0x2000] = 0xEE;
    for (int i = 0; i < 7; ++i)
        m.step();
    const std::vector<uint16_t> reads{0x1240, 0x0540, 0x0440};
    const std::vector<test::PortAccess> writes{
        {0x9C41, 0x9C}, {0x0540, 0x05}, {0x0540, 0x00}, {0x0440, 0xEE}};
    EXPECT_EQ(m.bus.reads, reads);
    EXPECT_EQ(m.bus.writes, writes);
    EXPECT_EQ(m.cpu.state.b(), 0x03);
}

TEST(BlockInstructions, RepeatThroughTheRunLoop) {
    // LDIR with BC = 1 copies one byte in 16 cycles and leaves P/V = 0.
    {
        FlatZ80 m;
        m.load(0x1000, {0xED, 0xB0});
        m.ram[0x2000] = 0x11;
        m.cpu.state = {};
        m.cpu.state.pc = 0x1000;
        m.cpu.state.bc = 1;
        m.cpu.state.hl = 0x2000;
        m.cpu.state.de = 0x3000;
        m.cpu.state.f = 0x04;
        EXPECT_EQ(m.step(), 16u);
        EXPECT_EQ(m.ram[0x3000], 0x11);
        EXPECT_EQ(m.cpu.state.f & 0x04, 0);
        EXPECT_EQ(m.cpu.state.pc, 0x1002);
    }
    // With BC = 0 it copies 65536 bytes: 65535 repetitions of 21 cycles and a final 16.
    {
        FlatZ80 m;
        m.load(0x0000, {0xED, 0xB0, 0x76});
        m.cpu.state.pc = 0x0000;
        m.cpu.state.bc = 0;
        m.cpu.state.hl = 0x8000;
        m.cpu.state.de = 0x8000;
        uint32_t total = 0;
        while (!m.cpu.state.halted())
            total += m.run(60000);
        EXPECT_EQ(m.cpu.state.bc, 0);
        EXPECT_GE(total, 65535u * 21 + 16);
    }
    // CPIR stops at the first match; P/V tells whether BC ran out.
    {
        FlatZ80 m;
        m.load(0x1000, {0xED, 0xB1});
        m.load(0x2000, {1, 2, 3, 4});
        m.cpu.state.pc = 0x1000;
        m.cpu.state.a = 3;
        m.cpu.state.bc = 10;
        m.cpu.state.hl = 0x2000;
        uint32_t cycles = 0;
        while (m.cpu.state.pc == 0x1000)
            cycles += m.step();
        EXPECT_EQ(cycles, 21u + 21u + 16u);
        EXPECT_EQ(m.cpu.state.hl, 0x2003);
        EXPECT_EQ(m.cpu.state.bc, 7);
        EXPECT_EQ(m.cpu.state.f & 0x44, 0x44); // Z and P/V
    }
    // OTIR with B = 2 writes to ports 0x01nn then 0x00nn and ends with F = 0x42.
    {
        FlatZ80 m;
        m.load(0x1000, {0xED, 0xB3});
        m.load(0x2000, {0xA1, 0xA2});
        m.cpu.state.pc = 0x1000;
        m.cpu.state.bc = 0x0253;
        m.cpu.state.hl = 0x2000;
        EXPECT_EQ(m.step(), 21u);
        EXPECT_EQ(m.step(), 16u);
        const std::vector<test::PortAccess> writes{{0x0153, 0xA1}, {0x0053, 0xA2}};
        EXPECT_EQ(m.bus.writes, writes);
        EXPECT_EQ(m.cpu.state.f, 0x42);
    }
    // OUTI with B = 1 addresses port 0x00nn, leaves B = 0 and F = 0x42.
    {
        FlatZ80 m;
        m.load(0x1000, {0xED, 0xA3});
        m.cpu.state.pc = 0x1000;
        m.cpu.state.bc = 0x01C0;
        m.cpu.state.f = 0xFF;
        m.step();
        EXPECT_EQ(m.bus.writes.at(0).port, 0x00C0);
        EXPECT_EQ(m.cpu.state.b(), 0);
        EXPECT_EQ(m.cpu.state.f, 0x42);
    }
}

} // namespace
} // namespace kivrel
