// SPDX-License-Identifier: GPL-3.0-or-later
// The whole machine: frame scheduler, reset, state blocks, ROM switch.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "support/test_machine.h"

namespace kivrel {
namespace {

using test::TestMachine;

TEST(Machine, TwoMachinesRunSideBySide) {
    TestMachine first, second;
    // LD A,n ; LD (0x8000),A ; DI ; HALT
    first.bootRom({0x3E, 0x42, 0x32, 0x00, 0x80, 0xF3, 0x76});
    second.bootRom({0x3E, 0x17, 0x32, 0x00, 0x80, 0xF3, 0x76});
    ASSERT_TRUE(first.runUntilHalt(2));
    ASSERT_TRUE(second.runUntilHalt(2));
    EXPECT_EQ(first->memory.ram()[0x8000], 0x42);
    EXPECT_EQ(second->memory.ram()[0x8000], 0x17);
}

TEST(FrameTiming, SpeedChoicesAndDerivedValues) {
    struct Case {
        uint8_t choice, speed;
        uint16_t perMs;
        uint32_t frame16;
        uint16_t line16, blank16;
        uint32_t frame17;
        uint16_t line17, blank17;
    };
    const Case cases[] = {
        {4, 4, 4028, 64448, 245, 153, 68476, 261, 163},
        {0, 0, 16112, 257792, 983, 614, 273904, 1045, 653},
        {12, 12, 12084, 193344, 737, 460, 205428, 784, 490},
        {7, 4, 4028, 64448, 245, 153, 68476, 261, 163}, // not in the list: 4 MHz
        {255, 4, 4028, 64448, 245, 153, 68476, 261, 163},
    };
    for (const auto& c : cases) {
        TestMachine m;
        m->setCpuSpeed(8);
        m->setCpuSpeed(c.choice);
        EXPECT_EQ(m->timing.cpuSpeed, c.speed);
        EXPECT_EQ(m->timing.cyclesPerMillisecond, c.perMs);
        m->updateFrameTiming(16);
        EXPECT_EQ(m->timing.cyclesPerFrame, c.frame16);
        EXPECT_EQ(m->timing.cyclesPerLine, c.line16);
        EXPECT_EQ(m->timing.cyclesToBlank, c.blank16);
        m->updateFrameTiming(17);
        EXPECT_EQ(m->timing.cyclesPerFrame, c.frame17);
        EXPECT_EQ(m->timing.cyclesPerLine, c.line17);
        EXPECT_EQ(m->timing.cyclesToBlank, c.blank17);
        EXPECT_EQ(m->timing.totalLines, 262);
        EXPECT_EQ(m->timing.visibleLines, 200);
    }
}

TEST(FrameScheduler, FramesRunTheirBudgetInTheSixteenSeventeenSeventeenRotation) {
    TestMachine m;
    m.bootRom({0x18, 0xFE}); // JR $ : 12 cycles a turn
    // Each frame runs its budget plus or minus the overshoot carried in
    // lineCycles; over several frames the overshoots do not accumulate.
    const uint32_t budgets[] = {64448, 68476, 68476, 64448, 68476, 68476};
    const uint32_t start = m->counters.cycleCount;
    uint32_t total = 0;
    for (uint32_t budget : budgets) {
        uint32_t before = m->counters.cycleCount;
        m->runFrame();
        uint32_t ran = m->counters.cycleCount - before;
        EXPECT_GT(ran, budget - 12);
        EXPECT_LT(ran, budget + 12);
        total += budget;
    }
    const uint32_t ran = m->counters.cycleCount - start;
    EXPECT_GE(ran, total - 12);
    EXPECT_LT(ran, total + 12);
    EXPECT_EQ(m->timing.frameIndex, 0u);
}

TEST(FrameScheduler, BlankingFlagFollowsTheLinePosition) {
    TestMachine m;
    // DI ; LD HL,0x8000 ; loop: IN A,(0x51) ; LD (HL),A ; INC L ; JR NZ,loop ; HALT
    m.bootRom({0xF3, 0x21, 0x00, 0x80, 0xDB, 0x51, 0x77, 0x2C, 0x20, 0xFA, 0x76});
    m->runFrame();
    // Sample i's IN starts at cycle 14 + 34 i of the frame (4 MHz, 16 ms:
    // 245-cycle lines whose first 153 cycles are the active part).
    for (int i = 0; i < 256; ++i) {
        uint32_t start = 14 + 34 * i;
        bool active = start % 245 < 153;
        EXPECT_EQ((m->memory.ram()[0x8000 + i] & 0x80) != 0, active) << "sample " << i;
    }
}

TEST(FrameScheduler, FrameInterruptAfterEiHaltResumesAtThe38hHandler) {
    TestMachine m;
    std::vector<uint8_t> rom(0x40, 0);
    // LD SP,0xF000 ; LD A,1 ; OUT (0x21),A ; IM 1 ; EI ; HALT
    const uint8_t code[] = {0x31, 0x00, 0xF0, 0x3E, 0x01, 0xD3, 0x21, 0xED, 0x56, 0xFB, 0x76};
    std::memcpy(rom.data(), code, sizeof code);
    rom[0x38] = 0xF3; // DI
    rom[0x39] = 0x76; // HALT
    m.bootRom(rom);
    m->runFrame();
    EXPECT_EQ(m->cpu.state.pc, 0x0038);
    EXPECT_EQ(m->memory.memRead16(m->cpu.state.sp), 0x000B); // after the HALT
    m->runFrame();
    EXPECT_EQ(m->cpu.state.pc, 0x0039);
}

TEST(FrameScheduler, FrameInterruptIsLostWhileInterruptsAreDisabled) {
    TestMachine m;
    // LD SP,0xF000 ; LD A,1 ; OUT (0x21),A ; IM 1 ; DI ; JR $
    m.bootRom({0x31, 0x00, 0xF0, 0x3E, 0x01, 0xD3, 0x21, 0xED, 0x56, 0xF3, 0x18, 0xFE});
    m->runFrame();
    EXPECT_EQ(m->cpu.state.pc, 0x000A);
    m->cpu.state.cpuFlags = 0; // interrupts enabled a moment later: nothing pending
    m->cpu.stepInstruction();
    EXPECT_EQ(m->cpu.state.pc, 0x000A);
    EXPECT_EQ(m->cpu.state.sp, 0xF000);
    m->runFrame(); // the next frame's interrupt is taken
    EXPECT_EQ(m->cpu.state.sp, 0xEFFE);
}

TEST(FrameScheduler, RebaseReturnsTheCyclesAndRestartsTheClock) {
    TestMachine m;
    m.bootRom({0x18, 0xFE});
    m->runFrame();
    uint32_t counted = m->counters.cycleCount;
    EXPECT_EQ(m->rebaseCycleCount(), counted);
    EXPECT_EQ(m->counters.cycleCount, 0u);
}

TEST(RomSwitch, TakesEffectAfterOneMoreInstruction) {
    TestMachine m;
    // ROM: LD A,0x10 ; OUT (0x1C),A ; LD B,0x11 ; (RAM from here on)
    m.bootRom({0x3E, 0x10, 0xD3, 0x1C, 0x06, 0x11, 0x0E, 0x22, 0xF3, 0x76});
    uint8_t* ram = m->memory.ram();
    // RAM under the ROM: LD B,0x99 at 0x0004 must not run; LD C,0x33 ; LD A,0 ;
    // OUT (0x1C),A ; LD D,0x44 (still from RAM) ; then the ROM again at 0x000F.
    const uint8_t underRom[] = {0x00, 0x00, 0x00, 0x00, 0x06, 0x99, 0x0E, 0x33, 0x3E,
                                0x00, 0xD3, 0x1C, 0x16, 0x44, 0x00, 0x1E, 0x55};
    std::memcpy(ram, underRom, sizeof underRom);
    m->memory.rom()[0x000E] = 0xF3; // DI ; HALT in the ROM at 0x000E
    m->memory.rom()[0x000F] = 0x76;
    m->runFrame();
    const CpuState& s = m->cpu.state;
    EXPECT_EQ(s.b(), 0x11);
    EXPECT_EQ(s.c(), 0x33);
    EXPECT_EQ(s.d(), 0x44);
    EXPECT_EQ(s.e(), 0x00); // 0x000F came from the ROM: HALT, not LD E,0x55
    EXPECT_TRUE(s.halted());
    EXPECT_EQ(m->systemPorts.state.romEnabled, 1);
}

TEST(RomSkipWindow, JumpsAndReturnsIntoTheWindowLandAt3C50) {
    struct Case {
        std::vector<uint8_t> code;
        bool romMapped;
        uint16_t expectedPc;
        uint16_t at = 0x1000;
    };
    // Each program ends at the target: 0x3C30 with the stack holding 0x3C30.
    const Case cases[] = {
        {{0xC3, 0x30, 0x3C}, true, 0x3C50},   // JP nn
        {{0xCA, 0x30, 0x3C}, true, 0x3C50},   // JP Z,nn taken (Z set below)
        {{0xC9}, true, 0x3C50},               // RET
        {{0xED, 0x4D}, true, 0x3C50},         // RETI
        {{0xED, 0x45}, true, 0x3C50},         // RETN
        {{0xC8}, true, 0x3C30},               // RET Z: no window
        {{0xCD, 0x30, 0x3C}, true, 0x3C30},   // CALL
        {{0x18, 0x1E}, true, 0x3C30, 0x3C10}, // JR
        {{0xE9}, true, 0x3C30},               // JP (HL)
        {{0xC9}, false, 0x3C30},              // RET with RAM mapped
        {{0xC3, 0x4F, 0x3C}, true, 0x3C50},   // the last address of the window
        {{0xC3, 0x27, 0x3C}, true, 0x3C27},   // just before it
    };
    for (const auto& c : cases) {
        TestMachine m;
        m.bootRom({});
        uint8_t* target = c.romMapped ? m->memory.rom() : m->memory.ram();
        for (size_t i = 0; i < c.code.size(); ++i)
            target[c.at + i] = c.code[i];
        m->setRomEnabled(c.romMapped ? 1 : 0);
        CpuState& s = m->cpu.state;
        s.pc = c.at;
        s.sp = 0x8000;
        s.hl = 0x3C30;
        s.f = 0x40;
        m->memory.memWrite16(0x8000, 0x3C30);
        m->cpu.stepInstruction();
        EXPECT_EQ(s.pc, c.expectedPc) << "opcode " << int(c.code[0]);
    }
}

TEST(Reset, ClearsMemoryMapsTheRomAndSeedsR) {
    TestMachine m;
    m.bootRom({0x3E, 0x01});
    std::memset(m->memory.ram(), 0xAA, MemoryMap::kRamSize);
    std::memset(m->video.pcg(), 0xAA, VideoMemory::kPcgSize);
    std::memset(m->video.gram(), 0xAA, VideoMemory::kGramSize);
    m->setRomEnabled(0);
    m->cpu.state.pc = 0x1234;
    m->resetMachine();
    for (size_t i = 0; i < MemoryMap::kRamSize; ++i)
        ASSERT_EQ(m->memory.ram()[i], 0) << i;
    for (size_t i = 0; i < VideoMemory::kPcgSize; ++i)
        ASSERT_EQ(m->video.pcg()[i], 0) << i;
    for (size_t i = 0; i < VideoMemory::kGramSize; ++i)
        ASSERT_EQ(m->video.gram()[i], 0) << i;
    EXPECT_EQ(m->memory.rom()[0], 0x3E);
    EXPECT_EQ(m->memory.memRead(0), 0x3E);
    EXPECT_EQ(m->cpu.state.pc, 0);
    EXPECT_EQ(m->cpu.state.sp, 0);
    EXPECT_EQ(m->cpu.state.im, 0);
    EXPECT_TRUE(m->cpu.state.interruptsEnabled());
    EXPECT_LT(m->cpu.state.r, 128);
    EXPECT_EQ(m->cpu.state.visibleR() & 0x80, 0);

    // R comes from a generator seeded with the time in seconds.
    std::vector<uint8_t> seen;
    for (uint32_t seconds = 1000; seconds < 1008; ++seconds) {
        m.clock.seconds = seconds;
        m->resetMachine();
        seen.push_back(m->cpu.state.r);
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_GT(std::unique(seen.begin(), seen.end()) - seen.begin(), 4);
}

TEST(StateBlocks, SaveAndLoadRestoreMemoryAndRegistersByteForByte) {
    TestMachine a;
    // LD SP,0xE000 ; LD HL,0x1234 ; EXX ; LD IX,0xBEEF ; IM 2 ; LD A,0x77 ;
    // LD (0x9000),A ; LD BC,0x0502 ; OUT (C),A (CRAM 0x205) ; DI ; HALT
    a.bootRom({0x31, 0x00, 0xE0, 0x21, 0x34, 0x12, 0xD9, 0xDD, 0x21, 0xEF, 0xBE, 0xED, 0x5E,
               0x3E, 0x77, 0x32, 0x00, 0x90, 0x01, 0x02, 0x05, 0xED, 0x79, 0xF3, 0x76});
    ASSERT_TRUE(a.runUntilHalt(2));
    a->video.pcg()[0x7FF] = 0x5C;
    a->video.gram()[0x7FFF] = 0xC5;
    MemoryStateSink saved;
    ASSERT_TRUE(a->saveMachine(saved));
    EXPECT_EQ(saved.bytes.size(), 104898u);

    TestMachine b;
    b.bootRom({});
    b->timing.frameIndex = 2;
    MemoryStateSource source(saved.bytes);
    ASSERT_TRUE(b->loadMachine(source));
    EXPECT_EQ(std::memcmp(a->memory.ram(), b->memory.ram(), MemoryMap::kRamSize), 0);
    EXPECT_EQ(b->memory.ram()[0x9000], 0x77);
    EXPECT_EQ(b->video.cram()[0x205], 0x77);
    EXPECT_EQ(b->video.pcg()[0x7FF], 0x5C);
    EXPECT_EQ(b->video.gram()[0x7FFF], 0xC5);
    EXPECT_EQ(b->cpu.state.hl2, 0x1234);
    EXPECT_EQ(b->cpu.state.ix, 0xBEEF);
    EXPECT_EQ(b->cpu.state.im, 2);
    EXPECT_TRUE(b->cpu.state.halted());
    EXPECT_EQ(b->counters.lineCycles, 0);
    EXPECT_EQ(b->timing.frameIndex, 2u); // scheduler counters are not part of the state
    MemoryStateSink again;
    ASSERT_TRUE(b->saveMachine(again));
    EXPECT_EQ(again.bytes, saved.bytes);
}

TEST(StateBlocks, CpuBlockLayout) {
    CpuState s;
    s.f = 0x01;
    s.a = 0x02;
    s.bc = 0x0403;
    s.de = 0x0605;
    s.hl = 0x0807;
    s.ix = 0x0A09;
    s.iy = 0x0C0B;
    s.pc = 0x0E0D;
    s.sp = 0x100F;
    s.af2 = 0x1211;
    s.bc2 = 0x1413;
    s.de2 = 0x1615;
    s.hl2 = 0x1817;
    s.i = 0x19;
    s.im = 0x1A;
    s.r = 0x1B;
    s.rBit7 = 0x1C;
    s.cpuFlags = 0x1E1D;
    MemoryStateSink sink;
    ASSERT_TRUE(saveBlock(sink, s));
    ASSERT_EQ(sink.bytes.size(), 30u);
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(sink.bytes[i], i + 1) << i;
    CpuState back;
    MemoryStateSource source(sink.bytes);
    ASSERT_TRUE(loadBlock(source, back));
    MemoryStateSink again;
    ASSERT_TRUE(saveBlock(again, back));
    EXPECT_EQ(again.bytes, sink.bytes);
}

TEST(StateBlocks, ShortFilesLoadTheBlocksTheyHoldAndFailAtTheNext) {
    TestMachine a;
    a.bootRom({0x31, 0x34, 0x12, 0xF3, 0x76}); // LD SP,0x1234 ; DI ; HALT
    ASSERT_TRUE(a.runUntilHalt(2));
    a->memory.ram()[0xFFFF] = 0x99;
    MemoryStateSink saved;
    ASSERT_TRUE(a->saveMachine(saved));

    // Ends right before the system-port block: memory and processor loaded.
    {
        TestMachine b;
        b.bootRom({});
        std::vector<uint8_t> cut(saved.bytes.begin(), saved.bytes.begin() + 104448 + 30);
        MemoryStateSource source(cut);
        EXPECT_FALSE(b->loadMachine(source));
        EXPECT_EQ(b->memory.ram()[0xFFFF], 0x99);
        EXPECT_EQ(b->cpu.state.sp, 0x1234);
    }
    // Ends inside the processor block: the block loads, its missing bytes
    // keep the values they had before the read.
    {
        TestMachine b;
        b.bootRom({});
        b->cpu.state.cpuFlags = cpuflag::kHalted;
        b->cpu.state.hl2 = 0x5A5A;
        std::vector<uint8_t> cut(saved.bytes.begin(), saved.bytes.begin() + 104448 + 16);
        MemoryStateSource source(cut);
        EXPECT_FALSE(b->loadMachine(source));
        EXPECT_EQ(b->cpu.state.sp, 0x1234);
        EXPECT_EQ(b->cpu.state.hl2, 0x5A5A);
        EXPECT_EQ(b->cpu.state.cpuFlags, cpuflag::kHalted);
    }
    // Ends inside RAM: the memory block loads what is there and keeps the
    // rest; the processor block then fails.
    {
        TestMachine b;
        b.bootRom({});
        b->memory.ram()[100] = 0x77;
        b->video.cram()[0] = 0x66;
        std::vector<uint8_t> cut(saved.bytes.begin(), saved.bytes.begin() + 100);
        MemoryStateSource source(cut);
        EXPECT_FALSE(b->loadMachine(source));
        EXPECT_EQ(b->memory.ram()[100], 0x77);
        EXPECT_EQ(b->video.cram()[0], 0x66);
    }
}

TEST(BadInput, AnyMemoryContentRunsWithoutHarm) {
    std::mt19937 random(12345);
    for (int round = 0; round < 24; ++round) {
        TestMachine m;
        std::vector<uint8_t> rom(MemoryMap::kRomSize);
        for (auto& b : rom)
            b = static_cast<uint8_t>(random());
        m.bootRom(rom);
        for (size_t i = 0; i < MemoryMap::kRamSize; ++i)
            m->memory.ram()[i] = static_cast<uint8_t>(random());
        m->setCpuSpeed(static_cast<uint8_t>(round % 2 ? 0 : 4));
        for (int frame = 0; frame < 4; ++frame)
            m->runFrame();
        EXPECT_LE(m->cpu.state.im, 2);
    }
}

} // namespace
} // namespace kivrel
