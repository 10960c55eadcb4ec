// SPDX-License-Identifier: GPL-3.0-or-later
// CRT controller: register bounds, derived values, cursor, geometry and the
// state block's register replay, driven through ports 0x18 and 0x19.
#include <gtest/gtest.h>

#include "support/test_machine.h"

namespace kivrel {
namespace {

void writeRegister(MachineCore& m, uint8_t reg, uint8_t value) {
    m.portWrite(0x18, reg);
    m.portWrite(0x19, value);
}
uint8_t readRegister(MachineCore& m, uint8_t reg) {
    m.portWrite(0x18, reg);
    return m.portRead(0x19);
}

struct BoundCase {
    uint8_t reg, value, stored;
};

TEST(Crtc, ValuesAreBoundedByTheirRegister) {
    const BoundCase cases[] = {
        {5, 0x05, 0x06},                  // below the lower bound: ignored, the reset value stays
        {8, 0x9F, 0xA0},                  // below the lower bound
        {8, 0xC0, 0x80},                  // above 0xA0: ANDed with 0xA0
        {8, 0xFF, 0xA0}, {4, 0xFF, 0x7F}, // masked
        {5, 0x26, 0x06},                  // 0x26 AND 0x1F
        {9, 0x20, 0x00}, {12, 0xFF, 0x3F}, {14, 0x40, 0x00},
        {1, 0x51, 0x51}, // stored whole, read back whole
        {6, 0x00, 0x00}, {11, 0x09, 0x09}, {0, 0xFF, 0xFF},
    };
    for (const auto& c : cases) {
        test::TestMachine m;
        m->resetMachine();
        writeRegister(*m, c.reg, c.value);
        EXPECT_EQ(readRegister(*m, c.reg), c.stored) << "R" << int(c.reg) << " <- " << int(c.value);
    }
}

TEST(Crtc, IndexAbove15IsIgnored) {
    test::TestMachine m;
    m->portWrite(0x18, 13);
    m->portWrite(0x18, 16);
    EXPECT_EQ(m->portRead(0x18), 13);
    m->portWrite(0x19, 0x42); // goes to R13
    EXPECT_EQ(m->crtc.registers()[13], 0x42);
    m->portWrite(0x18, 0xFF);
    EXPECT_EQ(m->portRead(0x18), 13);
}

TEST(Crtc, ColumnsAndRowsIgnoreZeroAndOddBits) {
    test::TestMachine m;
    writeRegister(*m, 1, 0x51);
    EXPECT_EQ(m->crtc.columns, 80);
    writeRegister(*m, 1, 1);
    EXPECT_EQ(m->crtc.columns, 80);
    EXPECT_EQ(readRegister(*m, 1), 1);
    writeRegister(*m, 6, 0);
    EXPECT_EQ(m->crtc.rows, 25);
    writeRegister(*m, 1, 41);
    writeRegister(*m, 6, 12);
    EXPECT_EQ(m->crtc.columns, 40);
    EXPECT_EQ(m->crtc.displayWidth, 320);
    EXPECT_EQ(m->crtc.rows, 12);
    EXPECT_EQ(m->crtc.displayHeight, 192);
}

struct CursorCase {
    uint8_t r10, r11;
    uint8_t mode, period, start, end, height;
};

TEST(Crtc, CursorShapeAndMode) {
    const CursorCase cases[] = {
        {0x00, 7, 0x01, 16, 0, 7, 8},  // steady, rasters 0-7
        {0x06, 7, 0x01, 16, 6, 7, 2},  // rasters 6 and 7
        {0x2F, 7, 0x00, 16, 15, 7, 0}, // no cursor; start 15 gives no height either
        {0x40, 7, 0x11, 16, 0, 7, 8},  // blinking, 16 frames
        {0x60, 7, 0x11, 32, 0, 7, 8},  // blinking, 32 frames
        {0x05, 3, 0x01, 16, 5, 3, 0},  // end before start
        {0x08, 9, 0x01, 16, 8, 7, 0},  // start 8 and an end clamped to 7
        {0x02, 2, 0x01, 16, 2, 2, 1},
    };
    for (const auto& c : cases) {
        test::TestMachine m;
        writeRegister(*m, 11, c.r11);
        writeRegister(*m, 10, c.r10);
        EXPECT_EQ(m->crtc.cursorMode, c.mode) << int(c.r10);
        EXPECT_EQ(m->crtc.blinkPeriod, c.period) << int(c.r10);
        EXPECT_EQ(m->crtc.cursorStart, c.start) << int(c.r10);
        EXPECT_EQ(m->crtc.cursorEnd, c.end) << int(c.r10);
        EXPECT_EQ(m->crtc.cursorHeight, c.height) << int(c.r10);
        EXPECT_EQ(m->crtc.cursorChanged, 1);
        EXPECT_TRUE(m->video.renderNeeded);
    }
}

TEST(Crtc, AddressesUseTheirRegisterBits) {
    test::TestMachine m;
    writeRegister(*m, 12, 0x3F);
    writeRegister(*m, 13, 0xFF);
    EXPECT_EQ(m->crtc.startAddress, 0x7FF);
    writeRegister(*m, 14, 0x3F);
    writeRegister(*m, 15, 0xFF);
    EXPECT_EQ(m->crtc.cursorAddress, 0x3FFF);
}

TEST(Crtc, StartAddressMovesTheShownCellsAndRecompositesEverything) {
    test::TestMachine m;
    m->runFrame();
    m->video.dirty.fill(0);
    m->picture.takeChanges();
    writeRegister(*m, 13, 81);
    EXPECT_EQ(m->video.displayStart(), 80); // 40 columns: bit 0 is the page
    for (uint8_t entry : m->video.dirty)
        ASSERT_EQ(entry, VideoMemory::kDirtyComposite);
    EXPECT_TRUE(m->picture.changes().whole);
    m->portWrite(0x20, 0xC0); // page 1
    EXPECT_EQ(m->video.displayStart(), 81);
    m->portWrite(0x20, 0x00); // 80 columns
    EXPECT_EQ(m->video.displayStart(), 81);
}

TEST(Crtc, BlinkingCursorChangesPhaseEvery17Or33Frames) {
    for (const auto& [r10, frames] : {std::pair{0x40, 17}, std::pair{0x60, 33}}) {
        test::TestMachine m;
        writeRegister(*m, 10, static_cast<uint8_t>(r10));
        m->crtc.cursorChanged = 0;
        for (int i = 1; i < frames; ++i)
            m->crtc.cursorBlinkStep();
        EXPECT_EQ(m->crtc.cursorMode, 0x11);
        EXPECT_EQ(m->crtc.cursorChanged, 0);
        m->crtc.cursorBlinkStep();
        EXPECT_EQ(m->crtc.cursorMode, 0x10);
        EXPECT_EQ(m->crtc.cursorChanged, 1);
        for (int i = 0; i < frames; ++i)
            m->crtc.cursorBlinkStep();
        EXPECT_EQ(m->crtc.cursorMode, 0x11);
    }
    // A steady cursor never changes.
    test::TestMachine m;
    writeRegister(*m, 10, 0x00);
    for (int i = 0; i < 100; ++i)
        m->crtc.cursorBlinkStep();
    EXPECT_EQ(m->crtc.cursorMode, 0x01);
}

TEST(Crtc, ResetRestoresRegistersButNotThePictureSize) {
    test::TestMachine m;
    writeRegister(*m, 1, 40);
    writeRegister(*m, 10, 0x40);
    m->crtc.reset();
    EXPECT_EQ(m->crtc.registers(), Crtc::kResetValues);
    EXPECT_EQ(m->crtc.columns, 80);
    EXPECT_EQ(m->crtc.cursorMode, 0x00); // R10 = 0x70 is not applied
    EXPECT_EQ(m->crtc.cursorHeight, 8);
    EXPECT_EQ(m->crtc.displayWidth, 320);
    m->crtc.restoreDefaultGeometry();
    EXPECT_EQ(m->crtc.displayWidth, 640);
    EXPECT_EQ(m->picture.width(), 640);
    m.display->update();
    EXPECT_EQ(m.display->surfaceWidth, 680);
}

TEST(Crtc, LoadReplaysEveryRegister) {
    test::TestMachine source;
    writeRegister(*source, 1, 40);
    writeRegister(*source, 6, 12);
    writeRegister(*source, 10, 0x66);
    writeRegister(*source, 11, 7);
    writeRegister(*source, 13, 200);
    writeRegister(*source, 15, 77);
    source->portWrite(0x18, 9);
    MemoryStateSink sink;
    ASSERT_TRUE(source->crtc.save(sink));
    ASSERT_EQ(sink.bytes.size(), Crtc::kBlockSize);

    CountingDisplayHost host;
    test::TestMachine target(test::displayHost(host));
    target->picture.takeChanges();
    MemoryStateSource in(sink.bytes);
    ASSERT_TRUE(target->crtc.load(in));
    EXPECT_EQ(target->crtc.registers(), source->crtc.registers());
    EXPECT_EQ(target->portRead(0x18), 9);
    EXPECT_EQ(target->crtc.columns, 40);
    EXPECT_EQ(target->crtc.rows, 12);
    EXPECT_EQ(target->picture.width(), 320);
    EXPECT_EQ(target->picture.height(), 96); // a dot row per raster line
    EXPECT_TRUE(target->picture.changes().geometry);
    target.display->update();
    EXPECT_EQ(target.display->surfaceWidth, 360);
    EXPECT_EQ(target->crtc.startAddress, 200);
    EXPECT_EQ(target->crtc.cursorAddress, 77);
    EXPECT_EQ(target->crtc.cursorMode, 0x11);
    EXPECT_EQ(target->crtc.blinkPeriod, 32);
    EXPECT_EQ(target->crtc.cursorStart, 6);
    EXPECT_EQ(target->crtc.cursorHeight, 2);
    EXPECT_EQ(host.resizes, 1u); // R1 and R6, shown at once

    // The same size again: no geometry change.
    MemoryStateSource again(sink.bytes);
    ASSERT_TRUE(target->crtc.load(again));
    EXPECT_FALSE(target->picture.changes().geometry);
    target.display->update();
    EXPECT_EQ(host.resizes, 1u);
}

TEST(Crtc, LoadKeepsTheIndexInRangeAndFailsOnAnEmptySource) {
    test::TestMachine m;
    std::vector<uint8_t> block(Crtc::kBlockSize, 0xFF);
    block[16] = 200;
    MemoryStateSource in(block);
    ASSERT_TRUE(m->crtc.load(in));
    EXPECT_LT(m->portRead(0x18), 16);
    EXPECT_EQ(m->portRead(0x19), m->crtc.registers()[m->portRead(0x18)]);
    // Every value went through the bounds.
    EXPECT_EQ(m->crtc.registers()[8], 0xA0);
    EXPECT_EQ(m->crtc.registers()[12], 0x3F);

    MemoryStateSource empty({});
    const auto before = m->crtc.registers();
    EXPECT_FALSE(m->crtc.load(empty));
    EXPECT_EQ(m->crtc.registers(), before);
}

} // namespace
} // namespace kivrel
