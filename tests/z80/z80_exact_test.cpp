// SPDX-License-Identifier: GPL-3.0-or-later
// The exact model where the instruction suites do not reach: the interrupt
// responses, EI/HALT/NMI/RETN sequences and IFF2, R through prefixes,
// MEMPTR after each group of instructions, and the flags and costs that
// only this model has.
#include <gtest/gtest.h>

#include <vector>

#include "flat_z80.h"

namespace kivrel {
namespace {

using test::ExactZ80;
using namespace z80;

uint16_t stackWord(const ExactZ80& m) {
    return static_cast<uint16_t>(m.ram[m.cpu.state.sp] | (m.ram[m.cpu.state.sp + 1] << 8));
}

// Both interrupt enables on (or IFF1 off and IFF2 on, after an NMI).
void enable(ExactZ80& m, bool iff1 = true) {
    m.cpu.state.cpuFlags = iff1 ? 0 : cpuflag::kInterruptsDisabled;
    CpuHiddenState hidden = m.cpu.hiddenState();
    hidden.iff2 = 1;
    m.cpu.setHiddenState(hidden);
}

ExactZ80& prepare(ExactZ80& m, std::initializer_list<uint8_t> code, uint16_t at = 0x1000) {
    m.load(at, code);
    m.cpu.state.pc = at;
    m.cpu.state.sp = 0xF000;
    m.cpu.state.im = 1;
    return m;
}

TEST(ExactInterrupts, ResponsesCostTheChipsCyclesAndRefreshOnce) {
    struct Case {
        uint8_t im;
        bool halted;
        uint32_t cycles;
        uint16_t pc, pushed;
    };
    const Case cases[] = {
        {0, false, 13, 0x0038, 0x1234}, // RST 38H read from the idle bus, two wait states
        {1, false, 13, 0x0038, 0x1234},
        {2, false, 19, 0x5678, 0x1234}, // vector at I*256+0xFF
        {1, true, 13, 0x0038, 0x1235},  // HALT is left: the address after it is pushed
    };
    for (const Case& c : cases) {
        ExactZ80 m;
        m.cpu.state.pc = 0x1234;
        m.cpu.state.sp = 0xF000;
        m.cpu.state.im = c.im;
        m.cpu.state.i = 0x80;
        m.cpu.state.r = 0x05;
        m.ram[0x80FF] = 0x78;
        m.ram[0x8100] = 0x56;
        enable(m);
        if (c.halted) m.cpu.state.cpuFlags |= cpuflag::kHalted;
        const uint32_t before = m.counters.cycleCount;
        EXPECT_TRUE(m.cpu.acceptInterrupt());
        EXPECT_EQ(m.counters.cycleCount - before, c.cycles) << int(c.im);
        EXPECT_EQ(m.cpu.state.pc, c.pc);
        EXPECT_EQ(stackWord(m), c.pushed);
        EXPECT_EQ(m.cpu.state.r, 0x06);
        EXPECT_EQ(m.cpu.hiddenState().memptr, c.pc);
        EXPECT_FALSE(m.cpu.state.interruptsEnabled());
        EXPECT_EQ(m.cpu.hiddenState().iff2, 0);
        EXPECT_FALSE(m.cpu.state.halted());
    }
    // The NMI: 11 cycles, IFF1 off and IFF2 kept for RETN.
    ExactZ80 m;
    m.cpu.state.pc = 0x1234;
    m.cpu.state.sp = 0xF000;
    enable(m);
    const uint32_t before = m.counters.cycleCount;
    m.cpu.triggerNmi();
    EXPECT_EQ(m.counters.cycleCount - before, 11u);
    EXPECT_EQ(m.cpu.state.pc, 0x0066);
    EXPECT_EQ(stackWord(m), 0x1234);
    EXPECT_EQ(m.cpu.state.r, 1);
    EXPECT_EQ(m.cpu.hiddenState().memptr, 0x0066);
    EXPECT_FALSE(m.cpu.state.interruptsEnabled());
    EXPECT_EQ(m.cpu.hiddenState().iff2, 1);
}

TEST(ExactInterrupts, EiHoldsTheInterruptOffForOneInstructionOnly) {
    struct Case {
        const char* name;
        std::vector<uint8_t> code; // at 0x1000, interrupts off, a request waiting
        uint16_t firstSlice;       // cycles of the slice that runs first
        bool accepted;
        uint16_t pushed;
    };
    const std::vector<Case> cases = {
        // EI ends the slice; the NOP runs before the interrupt.
        {"EI_NOP", {0xFB, 0x00, 0x00}, 4, true, 0x1002},
        // A row of EIs holds it off until the last one's successor.
        {"EI_EI_EI_NOP", {0xFB, 0xFB, 0xFB, 0x00, 0x00}, 4, true, 0x1004},
        // DI right after EI: no interrupt in between.
        {"EI_DI", {0xFB, 0xF3, 0x00}, 4, false, 0},
        // HALT after EI halts with interrupts on; the interrupt leaves it.
        {"EI_HALT", {0xFB, 0x76}, 8, true, 0x1002},
    };
    for (const Case& c : cases) {
        for (bool atFrameEnd : {false, true}) {
            ExactZ80 m;
            prepare(m, {});
            for (size_t k = 0; k < c.code.size(); ++k)
                m.ram[0x1000 + k] = c.code[k];
            m.cpu.state.cpuFlags = cpuflag::kInterruptsDisabled;
            m.cpu.interruptRequest = atFrameEnd ? 0 : 1;
            m.run(c.firstSlice);
            if (atFrameEnd) {
                // The machine asks only while interrupts are enabled.
                if (m.cpu.state.interruptsEnabled()) {
                    EXPECT_EQ(m.cpu.acceptInterrupt(), c.accepted) << c.name;
                }
            } else {
                m.run(1);
            }
            if (c.accepted) {
                EXPECT_EQ(stackWord(m), c.pushed) << c.name << " " << atFrameEnd;
            } else {
                EXPECT_EQ(m.cpu.state.sp, 0xF000) << c.name << " " << atFrameEnd;
            }
        }
    }
}

TEST(ExactInterrupts, EiRunsAloneInItsStep) {
    ExactZ80 m;
    prepare(m, {0xFB, 0x3E, 0x05});
    m.cpu.state.cpuFlags = cpuflag::kInterruptsDisabled;
    EXPECT_EQ(m.step(), 4u);
    EXPECT_EQ(m.cpu.state.pc, 0x1001);
    EXPECT_TRUE(m.cpu.state.interruptsEnabled());
    EXPECT_EQ(m.cpu.hiddenState().iff2, 1);
    EXPECT_EQ(m.cpu.hiddenState().hold, cpuhold::kMaskable);
    EXPECT_EQ(m.step(), 7u);
    EXPECT_EQ(m.cpu.hiddenState().hold, 0);
}

TEST(ExactInterrupts, NmiIgnoresEiButNotAPrefixAndLosesASecondEdge) {
    {
        // EI holds only the maskable interrupt off.
        ExactZ80 m;
        prepare(m, {0xFB, 0x00});
        m.step();
        m.cpu.triggerNmi();
        EXPECT_EQ(stackWord(m), 0x1001);
        m.cpu.triggerNmi(); // during the response to the first: lost
        EXPECT_EQ(m.cpu.state.sp, 0xEFFE);
        m.load(0x0066, {0x00});
        m.step();
        m.cpu.triggerNmi(); // after an instruction: taken
        EXPECT_EQ(m.cpu.state.sp, 0xEFFC);
    }
    {
        // DD then DD 00: the NMI waits for the instruction the prefixes belong to.
        ExactZ80 m;
        prepare(m, {0xDD, 0xDD, 0x00, 0x00});
        m.step();
        m.cpu.triggerNmi();
        EXPECT_EQ(stackWord(m), 0x1003);
    }
}

TEST(ExactInterrupts, Iff2ThroughNmiLdAiAndRetn) {
    ExactZ80 m;
    // At 0x0066: LD A,I ; RETN. At 0x1000: NOP ; NOP with a request waiting.
    m.load(0x0066, {0xED, 0x57, 0xED, 0x45});
    prepare(m, {0x00, 0x00});
    enable(m);
    m.cpu.state.i = 0x80;
    m.cpu.state.f = 0;
    m.cpu.triggerNmi();
    EXPECT_FALSE(m.cpu.state.interruptsEnabled());
    m.step(); // LD A,I shows IFF2
    EXPECT_EQ(m.cpu.state.a, 0x80);
    EXPECT_EQ(m.cpu.state.f, kFlagS | kFlagPV);
    m.cpu.interruptRequest = 1;
    m.run(14); // RETN restores IFF1 and holds the interrupt off for one instruction
    EXPECT_EQ(m.cpu.state.pc, 0x1000);
    EXPECT_TRUE(m.cpu.state.interruptsEnabled());
    m.run(1);
    EXPECT_EQ(stackWord(m), 0x1001);
    // DI clears IFF2 as well: LD A,R then shows P/V clear.
    ExactZ80 d;
    prepare(d, {0xF3, 0xED, 0x5F});
    enable(d);
    d.cpu.state.f = 0xFF;
    d.step();
    d.step();
    EXPECT_EQ(d.cpu.hiddenState().iff2, 0);
    EXPECT_EQ(d.cpu.state.f & kFlagPV, 0);
}

TEST(ExactInterrupts, InterruptRightAfterLdAiClearsPv) {
    for (bool rightAfter : {true, false}) {
        ExactZ80 m;
        prepare(m, {0xED, 0x57, 0x00, 0x00}); // LD A,I ; NOP
        enable(m);
        m.cpu.state.i = 0x01;
        m.run(rightAfter ? 9 : 13);
        EXPECT_NE(m.cpu.state.f & kFlagPV, 0);
        m.cpu.interruptRequest = 1;
        m.run(1);
        EXPECT_EQ(m.cpu.state.f & kFlagPV, rightAfter ? 0 : kFlagPV) << rightAfter;
    }
}

TEST(ExactInterrupts, PrefixesWithoutEndNeitherStallNorLetAnInterruptIn) {
    for (uint8_t fill : {0xDD, 0xFD}) {
        ExactZ80 m;
        m.ram.fill(fill);
        m.cpu.state.sp = 0x8000;
        enable(m);
        EXPECT_GE(m.run(4000), 4000u) << int(fill);
        // Never between a prefix and its opcode: the request keeps waiting.
        m.cpu.interruptRequest = 1;
        EXPECT_GE(m.run(4000), 4000u) << int(fill);
        EXPECT_EQ(m.cpu.state.sp, 0x8000) << int(fill);
        EXPECT_EQ(m.cpu.interruptRequest, 1);
    }
}

TEST(ExactRefresh, CountsEveryOpcodeFetchOnceAndKeepsBitSeven) {
    struct Case {
        std::vector<uint8_t> code;
        int steps;
        uint8_t r;        // R before: bit 7 as written by LD R,A
        uint8_t visibleR; // as LD A,R shows it afterwards
        uint32_t cycles;
    };
    const std::vector<Case> cases = {
        {{0x00}, 1, 0x00, 0x01, 4},
        {{0xCB, 0x00}, 1, 0x00, 0x02, 8},
        {{0xED, 0x44}, 1, 0x00, 0x02, 8},
        {{0xDD, 0x21, 0x00, 0x00}, 1, 0x00, 0x02, 14},
        {{0xDD, 0xCB, 0x05, 0x06}, 1, 0x00, 0x02, 23},
        {{0xDD, 0x40}, 2, 0x00, 0x02, 8},        // an ignored prefix is a fetch of its own
        {{0xDD, 0xED, 0x44}, 2, 0x00, 0x03, 12}, // ignored before an ED instruction
        {{0xDD, 0xDD, 0x00}, 3, 0x00, 0x03, 12}, // the last prefix counts
        {{0xFD, 0xDD, 0x21, 0x00, 0x00}, 2, 0x00, 0x03, 18},
        {{0x00}, 1, 0xFF, 0x80, 4}, // the count wraps in seven bits
    };
    for (const Case& c : cases) {
        ExactZ80 m;
        for (size_t k = 0; k < c.code.size(); ++k)
            m.ram[0x1000 + k] = c.code[k];
        m.cpu.state.pc = 0x1000;
        m.cpu.state.r = c.r;
        m.cpu.state.rBit7 = c.r;
        uint32_t cycles = 0;
        for (int i = 0; i < c.steps; ++i)
            cycles += m.step();
        EXPECT_EQ(m.cpu.state.visibleR(), c.visibleR) << int(c.code[0]) << " " << c.code.size();
        EXPECT_EQ(cycles, c.cycles) << int(c.code[0]) << " " << c.code.size();
    }
}

TEST(ExactMemptr, AfterEachGroupOfInstructions) {
    struct Case {
        const char* name;
        std::vector<uint8_t> code; // at 0x1000, one step
        uint16_t memptr;           // 0xBEEF: unchanged
        uint8_t f = 0;             // flags before
        uint16_t bc = 0x1234;
    };
    const std::vector<Case> cases = {
        {"LD_A_BC", {0x0A}, 0x1235},
        {"LD_DE_A", {0x12}, 0x4279}, // low byte DE+1, high byte A
        {"LD_A_nn", {0x3A, 0x00, 0x20}, 0x2001},
        {"LD_nn_A", {0x32, 0xFF, 0x20}, 0x4200}, // the low byte wraps alone
        {"LD_HL_nn", {0x2A, 0x00, 0x20}, 0x2001},
        {"LD_nn_BC", {0xED, 0x43, 0x00, 0x20}, 0x2001},
        {"ADD_HL_BC", {0x09}, 0x9ABD},
        {"ADC_HL_DE", {0xED, 0x5A}, 0x9ABD},
        {"ADD_IX_BC", {0xDD, 0x09}, 0x3001},
        {"JP_nn", {0xC3, 0x00, 0x30}, 0x3000},
        {"JP_NZ_not_taken", {0xC2, 0x00, 0x30}, 0x3000, kFlagZ},
        {"CALL_Z_not_taken", {0xCC, 0x00, 0x30}, 0x3000},
        {"RET", {0xC9}, 0x4321},
        {"RET_Z_not_taken", {0xC8}, 0xBEEF},
        {"RST_28", {0xEF}, 0x0028},
        {"JR_taken", {0x18, 0x10}, 0x1012},
        {"DJNZ_taken", {0x10, 0xFE}, 0x1000},
        {"DJNZ_not_taken", {0x10, 0xFE}, 0xBEEF, 0, 0x0134},
        {"EX_SP_HL", {0xE3}, 0x4321},
        {"IN_A_n", {0xDB, 0x7F}, 0x4280},  // A*256+n, plus one
        {"OUT_n_A", {0xD3, 0xFF}, 0x4200}, // n+1 in the low byte, A above
        {"IN_B_C", {0xED, 0x40}, 0x1235},
        {"OUT_C_A", {0xED, 0x79}, 0x1235},
        {"LD_A_IX_d", {0xDD, 0x7E, 0xFE}, 0x2FFE},
        {"BIT_IX_d", {0xDD, 0xCB, 0x05, 0x46}, 0x3005},
        {"RLD", {0xED, 0x6F}, 0x9ABD},
        {"CPI", {0xED, 0xA1}, 0xBEF0},
        {"CPD", {0xED, 0xA9}, 0xBEEE},
        {"LDI", {0xED, 0xA0}, 0xBEEF},
        {"LDIR_repeating", {0xED, 0xB0}, 0x1001},
        {"INI", {0xED, 0xA2}, 0x1235}, // BC before B is decremented, plus one
        {"IND", {0xED, 0xAA}, 0x1233},
        {"OUTI", {0xED, 0xA3}, 0x1135}, // BC after B is decremented, plus one
        {"OUTD", {0xED, 0xAB}, 0x1133},
        {"JP_HL", {0xE9}, 0xBEEF},
        {"LD_SP_HL", {0xF9}, 0xBEEF},
    };
    for (const Case& c : cases) {
        ExactZ80 m;
        for (size_t k = 0; k < c.code.size(); ++k)
            m.ram[0x1000 + k] = c.code[k];
        m.ram[0xF000] = 0x21; // the word on the stack: 0x4321
        m.ram[0xF001] = 0x43;
        CpuState& s = m.cpu.state;
        s.pc = 0x1000;
        s.a = 0x42;
        s.f = c.f;
        s.bc = c.bc;
        s.de = 0x5678;
        s.hl = 0x9ABC;
        s.ix = 0x3000;
        s.sp = 0xF000;
        CpuHiddenState hidden;
        hidden.memptr = 0xBEEF;
        m.cpu.setHiddenState(hidden);
        m.step();
        EXPECT_EQ(m.cpu.hiddenState().memptr, c.memptr) << c.name;
    }
}

TEST(ExactFlags, BitsFiveAndThreeWhereOnlyTheChipSetsThem) {
    struct Case {
        const char* name;
        std::vector<uint8_t> code; // at 0x2800 (PC bits 13 and 11 set)
        int steps;
        uint8_t a;
        uint16_t bc, hl;
        uint8_t fAfter;
    };
    const std::vector<Case> cases = {
        // SCF and CCF after POP AF (F 0x28, A 0) take 5 and 3 from F or A;
        // after a flag computation only from A.
        {"POP_AF_SCF", {0xF1, 0x37}, 2, 0, 0, 0, 0x29},
        {"OR_A_SCF", {0xF1, 0xB7, 0x37}, 3, 0, 0, 0, kFlagZ | kFlagPV | kFlagC},
        {"POP_AF_CCF", {0xF1, 0x3F}, 2, 0, 0, 0, 0x29},
        // BIT n,(HL) takes them from MEMPTR, which LD A,(nn) sets to nn+1.
        {"BIT_HL_from_memptr",
         {0x3A, 0xFF, 0x27, 0xCB, 0x46},
         2,
         0,
         0,
         0x4000,
         kFlagZ | kFlagH | kFlagPV | 0x28},
        // BIT n,r from the register; P/V follows Z.
        {"BIT_3_B", {0xCB, 0x58}, 1, 0, 0x0800, 0, kFlagH | 0x08},
        {"BIT_7_B_clear", {0xCB, 0x78}, 1, 0, 0x2000, 0, kFlagZ | kFlagH | kFlagPV | 0x20},
        // A repeating LDIR takes them from its own address (0x2800).
        {"LDIR_repeating", {0xED, 0xB0}, 1, 0, 0x0002, 0x4000, kFlagPV | 0x28},
        // LDI: from A plus the byte moved (0x0A): bit 1 to 5, bit 3 to 3.
        {"LDI", {0xED, 0xA0}, 1, 0, 0x0001, 0x4000, 0x28},
        // CPI: from A - (HL) - H = 0x0C - 0x0A - 0 = 0x02: bit 1 to 5.
        {"CPI", {0xED, 0xA1}, 1, 0x0C, 0x0002, 0x4000, kFlagPV | kFlagN | 0x20},
        // OUTI: S, Z, 5 and 3 from B (now 1); N from bit 7 of the byte
        // (0x7F); H and C from the byte plus L (0x7F + 0xFF); P/V from the
        // parity of that sum's low bits (6) with B: 7, odd.
        {"OUTI", {0xED, 0xA3}, 1, 0, 0x0210, 0x40FE, kFlagH | kFlagC},
        // A repeating INIR (byte 0x02, C+1 = 0x11, no carry): 5 and 3 from
        // its address; P/V from the parity of (0x13 & 7) ^ B ^ (B & 7): even.
        {"INIR_repeating", {0xED, 0xB2}, 1, 0, 0x0310, 0x4000, kFlagPV | 0x28},
    };
    for (const Case& c : cases) {
        ExactZ80 m;
        for (size_t k = 0; k < c.code.size(); ++k)
            m.ram[0x2800 + k] = c.code[k];
        m.ram[0x4000] = 0x0A;
        m.ram[0x40FE] = 0x7F;
        m.ram[0xF000] = 0x28; // for POP AF: F = 0x28, A = 0x00
        m.ram[0xF001] = 0x00;
        m.bus.inputs[0x10] = 0x02;
        CpuState& s = m.cpu.state;
        s.pc = 0x2800;
        s.sp = 0xF000;
        s.a = c.a;
        s.f = 0;
        s.bc = c.bc;
        s.hl = c.hl;
        for (int i = 0; i < c.steps; ++i)
            m.step();
        EXPECT_EQ(s.f, c.fAfter) << c.name;
    }
}

TEST(ExactInstructions, IndexedResultsReachTheNamedRegister) {
    // DD CB 05 00: RLC (IX+5) also into B; DD CB 05 87: RES 0,(IX+5) also
    // into A; DD CB 05 46: BIT 0,(IX+5) writes nothing.
    struct Case {
        uint8_t op;
        uint8_t memory, b, a;
    };
    const Case cases[] = {
        {0x00, 0x03, 0x03, 0x11}, {0x87, 0x80, 0x22, 0x80}, {0x46, 0x81, 0x22, 0x11}};
    for (const Case& c : cases) {
        ExactZ80 m;
        m.load(0x1000, {0xDD, 0xCB, 0x05, c.op});
        m.ram[0x3005] = 0x81;
        m.cpu.state.pc = 0x1000;
        m.cpu.state.ix = 0x3000;
        m.cpu.state.bc = 0x2200;
        m.cpu.state.a = 0x11;
        m.step();
        EXPECT_EQ(m.ram[0x3005], c.memory) << int(c.op);
        EXPECT_EQ(m.cpu.state.b(), c.b) << int(c.op);
        EXPECT_EQ(m.cpu.state.a, c.a) << int(c.op);
    }
}

TEST(ExactInstructions, IndexHalvesAndIgnoredPrefixesCostWhatTheChipTakes) {
    struct Case {
        std::vector<uint8_t> code;
        int steps;
        uint32_t cycles;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {{0xDD, 0x7C}, 1, 8},        // LD A,IXH
        {{0xFD, 0x26, 0x12}, 1, 11}, // LD IYH,n
        {{0xDD, 0x2C}, 1, 8},        // INC IXL
        {{0xFD, 0x84}, 1, 8},        // ADD A,IYH
        {{0xDD, 0x76}, 2, 8},        // HALT after an ignored prefix
        {{0xDD, 0x00}, 2, 8},
        {{0xFD, 0xEB}, 2, 8},        // EX DE,HL: the prefix is ignored
    };
    // clang-format on
    for (const Case& c : cases) {
        ExactZ80 m;
        for (size_t k = 0; k < c.code.size(); ++k)
            m.ram[0x1000 + k] = c.code[k];
        m.cpu.state.pc = 0x1000;
        m.cpu.state.hl = 0x1234;
        uint32_t cycles = 0;
        for (int i = 0; i < c.steps; ++i)
            cycles += m.step();
        EXPECT_EQ(cycles, c.cycles) << int(c.code[0]) << " " << int(c.code[1]);
        EXPECT_EQ(m.cpu.state.pc, c.code[1] == 0x76 ? 0x1001 : 0x1000 + c.code.size());
        EXPECT_EQ(m.cpu.state.hl, c.code[1] == 0xEB ? 0x0000 : 0x1234);
    }
}

TEST(ExactState, ResetAndWhatTheBlockCannotHold) {
    ExactZ80 m;
    m.cpu.state.bc = 0x1234;
    m.cpu.state.pc = 0x5678;
    m.cpu.state.cpuFlags = 0;
    m.cpu.reset();
    EXPECT_EQ(m.cpu.state.pc, 0);
    EXPECT_EQ(m.cpu.state.af(), 0xFFFF);
    EXPECT_EQ(m.cpu.state.sp, 0xFFFF);
    EXPECT_EQ(m.cpu.state.bc, 0x1234); // a reset leaves the other registers
    EXPECT_FALSE(m.cpu.state.interruptsEnabled());
    EXPECT_EQ(m.cpu.hiddenState(), CpuHiddenState{});

    // A round trip of the hidden state; Q reads back as F when it was F.
    m.cpu.state.f = 0x5A;
    const CpuHiddenState saved{0x1234, 0x5A, 1, cpuhold::kMaskable};
    m.cpu.setHiddenState(saved);
    EXPECT_EQ(m.cpu.hiddenState(), saved);

    // From the 30-byte block alone: IFF2 follows IFF1, the rest is cleared.
    m.cpu.state.cpuFlags = 0;
    m.cpu.settleLoadedState();
    EXPECT_EQ(m.cpu.hiddenState(), (CpuHiddenState{0, 0, 1, 0}));
}

} // namespace
} // namespace kivrel
