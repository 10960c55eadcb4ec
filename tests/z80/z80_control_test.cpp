// SPDX-License-Identifier: GPL-3.0-or-later
// Interrupts, NMI, HALT, EI and other single-step chains, run slices.
#include <gtest/gtest.h>

#include <vector>

#include "flat_z80.h"

namespace kivrel {
namespace {

using test::FlatZ80;

// Reads the little-endian word at SP: low byte at SP, high byte at SP+1. After pushing 0x1234 from
// SP 0xF000, SP is 0xEFFE, ram[0xEFFE] is 0x34 and ram[0xEFFF] is 0x12.
uint16_t stackWord(const FlatZ80& m) {
    return static_cast<uint16_t>(m.ram[m.cpu.state.sp] | (m.ram[m.cpu.state.sp + 1] << 8));
}

TEST(Interrupts, ModeOneCostsElevenCyclesAndDisables) {
    FlatZ80 m;
    m.cpu.state.pc = 0x1234;
    m.cpu.state.sp = 0xF000;
    m.cpu.state.im = 1;
    // The counter is read before and after, so only the response's own cost is compared.
    uint32_t before = m.counters.cycleCount;
    m.cpu.acceptInterrupt();
    EXPECT_EQ(m.counters.cycleCount - before, 11u);
    EXPECT_EQ(m.cpu.state.pc, 0x0038);
    EXPECT_EQ(stackWord(m), 0x1234);
    EXPECT_FALSE(m.cpu.state.interruptsEnabled());
}

// In mode 0 the idle bus is expected to give the same response as mode 1: PC 0x0038 after 11
// cycles.
TEST(Interrupts, IdleBusGivesRst38InModeZeroAndVectorFFInModeTwo) {
    {
        FlatZ80 m;
        m.cpu.state.pc = 0x1000;
        m.cpu.state.sp = 0xF000;
        m.cpu.state.im = 0;
        uint32_t before = m.counters.cycleCount;
        m.cpu.acceptInterrupt();
        EXPECT_EQ(m.counters.cycleCount - before, 11u);
        EXPECT_EQ(m.cpu.state.pc, 0x0038);
    }
    {
        FlatZ80 m;
        m.cpu.state.pc = 0x1000;
        m.cpu.state.sp = 0xF000;
        m.cpu.state.im = 2;
        m.cpu.state.i = 0x80;
        // In mode 2 the vector is read from I*256+0xFF = 0x80FF, low byte first, so PC becomes
        // 0x1234 after 19 cycles.
        m.ram[0x80FF] = 0x34;
        m.ram[0x8100] = 0x12;
        uint32_t before = m.counters.cycleCount;
        m.cpu.acceptInterrupt();
        EXPECT_EQ(m.counters.cycleCount - before, 19u);
        EXPECT_EQ(m.cpu.state.pc, 0x1234);
        EXPECT_EQ(stackWord(m), 0x1000);
    }
}

TEST(Interrupts, HaltRepeatsUntilAnInterruptMovesPastIt) {
    FlatZ80 m;
    m.load(0x1000, {0x76});
    m.cpu.state.pc = 0x1000;
    m.cpu.state.sp = 0xF000;
    m.cpu.state.im = 1;
    m.cpu.state.r = 0;
    EXPECT_EQ(m.run(40), 40u); // ten HALTs of 4 cycles
    // R counts one refresh per HALT repetition, so ten repeats give 10 while PC stays on the HALT.
    EXPECT_EQ(m.cpu.state.r, 10);
    EXPECT_TRUE(m.cpu.state.halted());
    EXPECT_EQ(m.cpu.state.pc, 0x1000);
    m.cpu.acceptInterrupt();
    EXPECT_FALSE(m.cpu.state.halted());
    // Leaving HALT pushes the address after it (0x1001), so RET resumes past the HALT.
    EXPECT_EQ(stackWord(m), 0x1001);
}

TEST(Interrupts, RequestIsTakenAtTheStartOfASliceAfterEisSuccessor) {
    FlatZ80 m;
    // EI ; NOP ; NOP, with interrupts disabled and a request waiting
    m.load(0x1000, {0xFB, 0x00, 0x00});
    m.cpu.state.pc = 0x1000;
    m.cpu.state.sp = 0xF000;
    m.cpu.state.im = 1;
    m.cpu.state.cpuFlags = cpuflag::kInterruptsDisabled;
    m.cpu.interruptRequest = 1;
    m.run(1); // EI runs the NOP at 0x1001 at once, then enables
    EXPECT_EQ(m.cpu.state.pc, 0x1002);
    EXPECT_TRUE(m.cpu.state.interruptsEnabled());
    // The request is still waiting because EI's successor ran inside EI's own step, and the slice
    // ended before a check.
    EXPECT_EQ(m.cpu.interruptRequest, 1);
    // A one-cycle slice still runs one instruction after the acceptance, so PC ends one past the
    // vector.
    m.run(1); // next slice: accepted before the first fetch
    EXPECT_EQ(m.cpu.interruptRequest, 0);
    EXPECT_EQ(stackWord(m), 0x1002);
    EXPECT_EQ(m.cpu.state.pc, 0x0039); // the NOP at 0x0038 ran
}

TEST(Interrupts, EiFollowedByHaltHaltsWithInterruptsEnabled) {
    FlatZ80 m;
    m.load(0x1000, {0xFB, 0x76});
    m.cpu.state.pc = 0x1000;
    m.cpu.state.sp = 0xF000;
    m.cpu.state.cpuFlags = cpuflag::kInterruptsDisabled;
    EXPECT_EQ(m.step(), 8u); // EI and the HALT inside its step
    EXPECT_TRUE(m.cpu.state.halted());
    EXPECT_TRUE(m.cpu.state.interruptsEnabled());
    m.cpu.state.im = 1;
    m.cpu.acceptInterrupt();
    // The pushed 0x1002 is the address after the HALT at 0x1001, left by the interrupt.
    EXPECT_EQ(stackWord(m), 0x1002);
}

TEST(Nmi, IgnoredWhileInServiceUntilRetn) {
    FlatZ80 m;
    m.load(0x0066, {0xED, 0x45}); // RETN
    m.cpu.state.pc = 0x1000;
    m.cpu.state.sp = 0xF000;
    m.cpu.state.cpuFlags = cpuflag::kInterruptsDisabled;
    m.cpu.triggerNmi();
    EXPECT_EQ(m.cpu.state.pc, 0x0066);
    EXPECT_EQ(stackWord(m), 0x1000);
    m.cpu.triggerNmi(); // ignored
    // SP moved by one push only, so the second trigger changed neither the stack nor PC.
    EXPECT_EQ(m.cpu.state.sp, 0xEFFE);
    // The RETN at 0x0066 costs 14 cycles, pops 0x1000 and ends the service, so the next trigger at
    // the end of this test is taken.
    EXPECT_EQ(m.step(), 14u);
    EXPECT_EQ(m.cpu.state.pc, 0x1000);
    EXPECT_FALSE(m.cpu.state.interruptsEnabled()); // the NMI does not touch the enable
    m.cpu.triggerNmi();
    EXPECT_EQ(m.cpu.state.pc, 0x0066);
}

// RETI (ED 4D) returns like RETN but leaves the service open, so the second NMI keeps PC at
// 0x1000.
TEST(Nmi, RetiDoesNotEndTheService) {
    FlatZ80 m;
    m.load(0x0066, {0xED, 0x4D});
    m.cpu.state.pc = 0x1000;
    m.cpu.state.sp = 0xF000;
    m.cpu.triggerNmi();
    m.step();
    EXPECT_EQ(m.cpu.state.pc, 0x1000);
    m.cpu.triggerNmi();
    EXPECT_EQ(m.cpu.state.pc, 0x1000);
}

TEST(SingleStepChains, EiChainsRunAsALoopAndApplyInOrder) {
    FlatZ80 m;
    // EI ; EI ; EI ; LD A,5
    m.load(0x1000, {0xFB, 0xFB, 0xFB, 0x3E, 0x05});
    m.cpu.state.pc = 0x1000;
    m.cpu.state.cpuFlags = cpuflag::kInterruptsDisabled;
    // Each EI runs its successor in the same step, so the whole row is one step: three EIs of 4
    // and LD A,5 of 7 give 19.
    EXPECT_EQ(m.step(), 4u * 3 + 7);
    EXPECT_EQ(m.cpu.state.a, 5);
    EXPECT_EQ(m.cpu.state.pc, 0x1005);
    EXPECT_TRUE(m.cpu.state.interruptsEnabled());
}

TEST(SingleStepChains, MemoryFullOfEiNeitherOverflowsNorHangs) {
    FlatZ80 m;
    // Every byte is EI, so each step would chain without end; the slice must still return with at
    // least its target.
    m.ram.fill(0xFB);
    m.cpu.state.pc = 0;
    EXPECT_GE(m.run(10000), 10000u);
}

TEST(SingleStepChains, EiChainTakesInABusActionOfItsSuccessor) {
    FlatZ80 m;
    m.bus.chainPort = 0x1C;
    // EI ; OUT (0x1C),A ; NOP: EI's step runs the OUT and the NOP the OUT
    // defers to, then applies the ROM switch and enables interrupts.
    m.load(0x1000, {0xFB, 0xD3, 0x1C, 0x00});
    m.cpu.state.pc = 0x1000;
    // OUT (n),A sends A, so 0x10 is the value recorded by the chained action.
    m.cpu.state.a = 0x10;
    m.cpu.state.cpuFlags = cpuflag::kInterruptsDisabled;
    EXPECT_EQ(m.step(), 4u + 11 + 4);
    EXPECT_EQ(m.cpu.state.pc, 0x1004);
    EXPECT_EQ(m.bus.chainActions, std::vector<uint8_t>{0x10});
    EXPECT_FALSE(m.cpu.busActionPending());
    EXPECT_TRUE(m.cpu.state.interruptsEnabled());
}

TEST(RunSlices, NoStallOnPrefixesOrUndefinedOpcodes) {
    // With every byte a prefix, each 4-cycle fetch must count, so exactly 1000 fetches meet the
    // 4000 target.
    for (uint8_t fill : {0xDD, 0xFD}) {
        FlatZ80 m;
        m.ram.fill(fill);
        EXPECT_EQ(m.run(4000), 4000u) << int(fill);
    }
    FlatZ80 m;
    // ED 00 pairs are undefined opcodes of 8 cycles; 1000 pairs reach 8000 exactly.
    for (size_t i = 0; i < m.ram.size(); i += 2) {
        m.ram[i] = 0xED;
        m.ram[i + 1] = 0x00;
    }
    EXPECT_EQ(m.run(8000), 8000u);
}

TEST(RunSlices, AtLeastOneInstructionEvenWhenTheTargetIsReached) {
    FlatZ80 m;
    m.cpu.state.pc = 0x1000;
    // 500 already exceeds the target of 100, yet one NOP from zeroed memory runs: 500 + 4 = 504,
    // PC 0x1001.
    m.counters.lineCycles = 500; // carried overshoot beyond the target
    m.counters.runTarget = 100;
    m.cpu.runCycles();
    EXPECT_EQ(m.cpu.state.pc, 0x1001);
    EXPECT_EQ(m.counters.lineCycles, 504);
}

TEST(Trace, HookRunsBeforeEveryFetchOnlyWhileTracing) {
    FlatZ80 m;
    // Memory is zero, so these are NOPs; without tracing the hook is never called.
    m.run(40);
    EXPECT_EQ(m.bus.traceCalls, 0);
    m.cpu.setTracing(true);
    m.run(40); // ten NOPs
    EXPECT_EQ(m.bus.traceCalls, 10);
}

} // namespace
} // namespace kivrel
