// SPDX-License-Identifier: GPL-3.0-or-later
// System control ports 0x1C, 0x1D, 0x21 and 0x51: the ROM switch, display
// blanking, the reset flag, the frame interrupt enable, the blanking bit,
// the palette sources and the state block.
#include <gtest/gtest.h>

#include "foundation/bytes.h"
#include "support/test_machine.h"

namespace kivrel {
namespace {

std::string program(const std::string& name) {
    return std::string(KIVREL_Z80_DIR) + "/" + name + ".bin";
}

TEST(SystemPorts, RomSwitchTakesEffectAfterTheNextInstruction) {
    for (const char* name : {"rom_switch_1c", "rom_switch_1d"}) {
        test::TestMachine m;
        m.bootProgram(program(name));
        ASSERT_TRUE(m.runUntilHalt(5)) << name;
        const uint8_t* ram = m->memory.ram();
        EXPECT_EQ(ram[0x8001], 0x11) << name; // B: the instruction after the OUT came from ROM
        EXPECT_EQ(ram[0x8000], 0x22) << name; // C: the one after it from RAM
        EXPECT_EQ(ram[0x8003], 0x33) << name; // D: after switching back, still from RAM
        EXPECT_EQ(ram[0x8002], 0x44) << name; // E: then from ROM
        EXPECT_EQ(m->systemPorts.state.romEnabled, 1) << name;
    }
}

TEST(SystemPorts, FunctionsWithoutEffect) {
    test::TestMachine m;
    m->resetMachine();
    MemoryStateSink before;
    ASSERT_TRUE(m->systemPorts.save(before));
    for (uint8_t f : {2, 3, 4, 6, 7})
        for (uint8_t v : {0x00, 0x10, 0xE8}) {
            m->portWrite(0x1C, static_cast<uint8_t>(v | f));
            m->portWrite(0x1D, static_cast<uint8_t>(v | f));
        }
    for (uint8_t f = 0; f < 5; ++f)
        m->portWrite(0x51, static_cast<uint8_t>(0x10 | f));
    MemoryStateSink after;
    ASSERT_TRUE(m->systemPorts.save(after));
    EXPECT_EQ(before.bytes, after.bytes);
    EXPECT_TRUE(m->memory.romMapped());
}

TEST(SystemPorts, ResetFlagReadsAndFrameInterruptEnable) {
    test::TestMachine m;
    m->resetMachine();
    EXPECT_EQ(m->portRead(0x1C), 0x00);
    m->systemPorts.markUserReset();
    EXPECT_EQ(m->portRead(0x1C), 0x80);
    EXPECT_EQ(m->portRead(0x1D), 0x00);
    MemoryStateSink saved;
    ASSERT_TRUE(m->systemPorts.save(saved));
    m->resetMachine();
    EXPECT_EQ(m->portRead(0x1C), 0x00);
    MemoryStateSource in(saved.bytes);
    ASSERT_TRUE(m->systemPorts.load(in));
    EXPECT_EQ(m->portRead(0x1C), 0x80);

    m->portWrite(0x21, 0xFF);
    EXPECT_EQ(m->portRead(0x21), 0x01);
    EXPECT_EQ(m->systemPorts.state.frameIrqEnable, 1);
    m->portWrite(0x21, 0xFE);
    EXPECT_EQ(m->portRead(0x21), 0x00);
}

TEST(SystemPorts, BlankingBitFollowsTheActivePartOfVisibleLines) {
    test::TestMachine m;
    m.bootProgram(program("blanking"));
    ASSERT_TRUE(m.runUntilHalt(30));
    const double active = getU16(m->memory.ram() + 0x8000) / 12000.0;
    // 200 of 262 lines are visible, of which five eighths are active.
    EXPECT_GT(active, 0.42);
    EXPECT_LT(active, 0.53);
}

TEST(SystemPorts, DisplayOffBlanksThePictureAndTheBorder) {
    test::TestMachine m;
    DisplaySurface& display = *m.display;
    display.options.dispLed = 0;
    display.create(PixelFormat::bgrx32());
    m->resetMachine();
    m->portWrite(0x23, 4);
    m->portWrite(0x20, 0x00);
    m->portWrite(0x0080, 0x77); // graphics colour 7 at cell 0
    m.runFrame();
    EXPECT_EQ(display.colourAt(20, 20), VideoMemory::kFixedColours[7]);
    m->portWrite(0x1C, 0x11);
    m.runFrame();
    const SurfaceView v = display.view();
    for (int y = 0; y < v.height; y += 3)
        for (int x = 0; x < v.width; x += 3)
            ASSERT_EQ(display.colourAt(x, y), HostColour{}) << x << "," << y;
    m->portWrite(0x1D, 0x01);
    m.runFrame();
    EXPECT_EQ(display.colourAt(20, 20), VideoMemory::kFixedColours[7]);
    EXPECT_EQ(display.colourAt(0, 0), VideoMemory::kFixedColours[4]);
}

TEST(SystemPorts, StateBlockLayout) {
    test::TestMachine m;
    m->resetMachine();
    m->systemPorts.state.kanjiOffset = 0x01020304;
    m->systemPorts.state.kanjiCode = 0x4F7F;
    m->systemPorts.state.kanjiState = 2;
    m->systemPorts.markUserReset();
    m->portWrite(0x21, 1);
    m->portWrite(0x51, 0x07);
    m->portWrite(0x1C, 0x11);
    MemoryStateSink sink;
    ASSERT_TRUE(m->systemPorts.save(sink));
    const std::vector<uint8_t> expected{0x04, 0x03, 0x02, 0x01, 0x7F, 0x4F, 1, 1,
                                        1,    1,    0,    1,    2,    0,    0, 0};
    EXPECT_EQ(sink.bytes, expected);

    // A block cut short: the bytes it lacks keep their reset values.
    test::TestMachine n;
    MemoryStateSource shortIn(std::span<const uint8_t>(expected.data(), 7));
    ASSERT_TRUE(n->systemPorts.load(shortIn));
    EXPECT_EQ(n->systemPorts.state.userReset, 1);
    EXPECT_EQ(n->systemPorts.state.romEnabled, 1);
    EXPECT_EQ(n->systemPorts.state.paletteSelect40, 1);
    MemoryStateSource empty({});
    EXPECT_FALSE(n->systemPorts.load(empty));
}

} // namespace
} // namespace kivrel
