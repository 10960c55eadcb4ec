// SPDX-License-Identifier: GPL-3.0-or-later
// A bus action deferred during an OUT (the machine's ROM switch) is applied
// right after the instruction that follows, in both processor models: never
// in a nested step, never after the slice has ended or an interrupt has been
// taken in between, newest first when the successor defers one too, and
// forgotten by a reset.
#include <gtest/gtest.h>

#include <vector>

#include "flat_z80.h"

namespace kivrel {
namespace {

template <class Machine> class BusAction : public ::testing::Test {
  protected:
    BusAction() { m.bus.chainPort = 0x1C; }
    uint16_t stackWord() const {
        return static_cast<uint16_t>(m.ram[m.cpu.state.sp] | (m.ram[m.cpu.state.sp + 1] << 8));
    }
    Machine m;
};
using Models = ::testing::Types<test::FlatZ80, test::ExactZ80>;
TYPED_TEST_SUITE(BusAction, Models);

// LD A,1 ; OUT (0x1C),A ; NOP ; NOP
const std::initializer_list<uint8_t> kSwitchThenNops = {0x3E, 0x01, 0xD3, 0x1C, 0x00, 0x00};

TYPED_TEST(BusAction, SuccessorRunsBeforeTheSliceEndsAndAfterTheTraceHook) {
    auto& m = this->m;
    m.load(0x1000, kSwitchThenNops);
    m.cpu.state.pc = 0x1000;
    m.cpu.setTracing(true);
    // The OUT reaches the slice's target (7 + 11); its successor still runs.
    EXPECT_EQ(m.run(18), 18u + 4);
    EXPECT_EQ(m.cpu.state.pc, 0x1005);
    EXPECT_EQ(m.bus.traceCalls, 3);
    EXPECT_EQ(m.bus.chainActions, std::vector<uint8_t>{0x01});
    EXPECT_EQ(m.bus.chainActionPcs, std::vector<uint16_t>{0x1005});
}

TYPED_TEST(BusAction, SingleStepLeavesItDueForTheNextStep) {
    auto& m = this->m;
    m.load(0x1000, kSwitchThenNops);
    m.cpu.state.pc = 0x1000;
    m.step();
    EXPECT_EQ(m.step(), 11u);
    EXPECT_TRUE(m.cpu.busActionPending());
    EXPECT_TRUE(m.bus.chainActions.empty());
    EXPECT_EQ(m.step(), 4u);
    EXPECT_FALSE(m.cpu.busActionPending());
    EXPECT_EQ(m.bus.chainActionPcs, std::vector<uint16_t>{0x1005});
}

TYPED_TEST(BusAction, WaitingInterruptComesAfterTheSuccessor) {
    for (bool atFrameEnd : {false, true}) {
        TypeParam fresh;
        fresh.bus.chainPort = 0x1C;
        fresh.load(0x1000, kSwitchThenNops);
        fresh.cpu.state.pc = 0x1000;
        fresh.cpu.state.sp = 0xF000;
        fresh.cpu.state.im = 1;
        fresh.cpu.state.cpuFlags = 0; // both enables on
        if constexpr (TypeParam::kModelIsExact) {
            CpuHiddenState hidden;
            hidden.iff2 = 1;
            fresh.cpu.setHiddenState(hidden);
        }
        fresh.step();
        fresh.step(); // the OUT: its action is due after the NOP
        if (atFrameEnd) {
            EXPECT_TRUE(fresh.cpu.acceptInterrupt());
        } else {
            fresh.cpu.interruptRequest = 1;
            fresh.run(1);
            EXPECT_EQ(fresh.cpu.interruptRequest, 0);
        }
        const uint16_t returnAddress =
            static_cast<uint16_t>(fresh.ram[0xEFFE] | (fresh.ram[0xEFFF] << 8));
        EXPECT_EQ(returnAddress, 0x1005) << atFrameEnd;
        EXPECT_EQ(fresh.bus.chainActionPcs, std::vector<uint16_t>{0x1005}) << atFrameEnd;
    }
}

TYPED_TEST(BusAction, ChainedSwitchesApplyNewestFirst) {
    // OUT (C),B ; OUT (C),C ; NOP with BC = 0x011C: the second OUT is the
    // first one's successor and defers its own action to the NOP.
    for (bool stepped : {false, true}) {
        TypeParam fresh;
        fresh.bus.chainPort = 0x1C;
        fresh.load(0x1000, {0xED, 0x41, 0xED, 0x49, 0x00, 0x00});
        fresh.cpu.state.pc = 0x1000;
        fresh.cpu.state.bc = 0x011C;
        if (stepped) {
            fresh.step();
            fresh.step();
            EXPECT_TRUE(fresh.bus.chainActions.empty());
            fresh.step();
        } else {
            EXPECT_EQ(fresh.run(12), 12u + 12 + 4);
        }
        EXPECT_EQ(fresh.cpu.state.pc, 0x1005) << stepped;
        EXPECT_EQ(fresh.bus.chainActions, (std::vector<uint8_t>{0x1C, 0x01})) << stepped;
        EXPECT_EQ(fresh.bus.chainActionPcs, (std::vector<uint16_t>{0x1005, 0x1005})) << stepped;
    }
}

TYPED_TEST(BusAction, ResetForgetsIt) {
    auto& m = this->m;
    m.load(0x0000, {0x00, 0x00});
    m.load(0x1000, kSwitchThenNops);
    m.cpu.state.pc = 0x1000;
    m.step();
    m.step();
    m.cpu.reset();
    EXPECT_FALSE(m.cpu.busActionPending());
    m.step();
    m.run(40);
    EXPECT_TRUE(m.bus.chainActions.empty());
}

TYPED_TEST(BusAction, MemoryFullOfSwitchesNeitherOverflowsNorHangs) {
    auto& m = this->m;
    for (size_t i = 0; i < m.ram.size(); i += 2) {
        m.ram[i] = 0xD3; // OUT (0x1C),A
        m.ram[i + 1] = 0x1C;
    }
    EXPECT_GE(m.run(10000), 10000u);
    EXPECT_GE(m.bus.chainActions.size(), 10000u / 11 - 1);
}

} // namespace
} // namespace kivrel
