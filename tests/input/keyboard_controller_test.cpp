// SPDX-License-Identifier: GPL-3.0-or-later
// The keyboard controller driven through its ports, as the machine sees it.
#include <gtest/gtest.h>

#include "foundation/state_stream.h"
#include "support/test_machine.h"

namespace kivrel {
namespace {

constexpr uint16_t kData = 0x1A;
constexpr uint16_t kStatus = 0x1B;

class KeyboardControllerTest : public ::testing::Test {
  protected:
    KeyboardControllerTest() { m->resetMachine(); }
    KeyboardController& kb() { return m->keyboard; }
    uint8_t in(uint16_t port) { return m->portRead(port); }
    void out(uint16_t port, uint8_t value) { m->portWrite(port, value); }
    uint8_t irq() const { return m->cpu.interruptRequest; }

    test::TestMachine m;
};

TEST_F(KeyboardControllerTest, PowerOnState) {
    const KeyboardState& s = kb().state;
    EXPECT_EQ(s.repeatDelay, 60);
    EXPECT_EQ(s.repeatInterval, 6);
    EXPECT_EQ(s.commandMode, 0);
    const std::array<std::array<uint8_t, 6>, 3> table{{
        {0x01, 0x02, 0x04, 0x06, 0x0B, 0x1D},
        {0x15, 0x18, 0x12, 0x05, 0x03, 0x1D},
        {0x1A, 0x10, 0x13, 0x07, 0x0C, 0x1D},
    }};
    EXPECT_EQ(s.functionKeyTable, table);
    EXPECT_EQ(kb().keyJoyBits(), 0x3F);
    EXPECT_EQ(in(kStatus), 0x00);
}

TEST_F(KeyboardControllerTest, CodeStatusAndInterruptRequest) {
    out(kStatus, 0x01); // interrupt on
    kb().modifiers = keymod::kLeftShift;
    kb().keyDown('a', 0x1E);
    EXPECT_EQ(irq(), 1);
    EXPECT_EQ(in(kStatus), 0x45);
    EXPECT_EQ(in(kData), 'a');
    EXPECT_EQ(irq(), 0);
    // A second read returns the same code with "code ready" already clear.
    EXPECT_EQ(in(kData), 'a');
    EXPECT_EQ(in(kStatus), 0x44);
    kb().keyUpByHostKey(0x1E);
    EXPECT_EQ(in(kStatus), 0x40);

    kb().modifiers = keymod::kCtrlFirst;
    kb().keyDown(0x01, 0x1E);
    EXPECT_EQ(in(kStatus), 0x85);
    out(kStatus, 0x81); // bit 7 drops the request
    EXPECT_EQ(irq(), 0);

    out(kStatus, 0x00); // interrupt off: codes arrive without a request
    kb().keyDown('b', 0x30);
    EXPECT_EQ(irq(), 0);
    EXPECT_EQ(in(kStatus)&0x01, 0x01);
}

TEST_F(KeyboardControllerTest, CodeZeroOnlyChangesTheDataByte) {
    kb().keyDown('x', 0x2D);
    (void)in(kData);
    const uint8_t status = in(kStatus);
    kb().keyDown(0, 0x0D);
    EXPECT_EQ(in(kStatus), status);
    EXPECT_EQ(kb().heldCount, 1);
    EXPECT_EQ(in(kData), 0);
}

TEST_F(KeyboardControllerTest, ThreeHeldKeysAndRepeat) {
    // a, b, c, d pressed in turn without releasing: the oldest drops out.
    kb().keyDown('a', 0x1E);
    kb().keyDown('b', 0x30);
    kb().keyDown('c', 0x2E);
    kb().keyDown('d', 0x20);
    ASSERT_EQ(kb().heldCount, 3);
    EXPECT_EQ(kb().heldKeys[0].code, 'b');
    EXPECT_EQ(kb().heldKeys[1].code, 'c');
    EXPECT_EQ(kb().heldKeys[2].code, 'd');
    (void)in(kData);

    // d repeats after the delay of 60 frames.
    for (int i = 0; i < 59; ++i)
        kb().repeatStep();
    EXPECT_EQ(in(kStatus)&0x01, 0);
    kb().repeatStep();
    EXPECT_EQ(in(kStatus)&0x01, 1);
    EXPECT_EQ(in(kData), 'd');

    // Releasing d leaves the running countdown alone; c repeats when it ends.
    for (int i = 0; i < 3; ++i)
        kb().repeatStep();
    kb().keyUpByHostKey(0x20);
    EXPECT_EQ(kb().repeatCountdown, 3);
    kb().repeatStep();
    kb().repeatStep();
    EXPECT_EQ(in(kStatus)&0x01, 0);
    kb().repeatStep();
    EXPECT_EQ(in(kData), 'c');
    EXPECT_EQ(kb().repeatCountdown, 6);

    // Key up by code (the joystick keys) and by an unknown host key.
    kb().keyUpByCode('b');
    kb().keyUpByHostKey(0x99);
    ASSERT_EQ(kb().heldCount, 1);
    EXPECT_EQ(kb().heldKeys[0].code, 'c');
    kb().keyUpByHostKey(0x2E);
    EXPECT_EQ(kb().heldCount, 0);
    EXPECT_EQ(in(kStatus)&0x04, 0);
    for (int i = 0; i < 10; ++i)
        kb().repeatStep();
    EXPECT_EQ(in(kStatus)&0x01, 0);
}

TEST_F(KeyboardControllerTest, FunctionKeyTableRead) {
    out(kStatus, 0x10);
    EXPECT_EQ(kb().state.commandMode, 3);
    EXPECT_EQ(in(kStatus), 4);
    out(kStatus, 0x83); // read column 3
    EXPECT_EQ(in(kStatus), 5);
    EXPECT_EQ(in(kData), 0x04);
    EXPECT_EQ(in(kStatus), 5);
    EXPECT_EQ(in(kData), 0x12);
    EXPECT_EQ(in(kData), 0x13);
    EXPECT_EQ(in(kData), 0x00);
    EXPECT_EQ(in(kData), 0x00);

    out(kStatus, 0x87); // no column 7
    EXPECT_EQ(in(kStatus), 7);
    EXPECT_EQ(kb().state.commandMode, 1);
    out(kStatus, 0x80); // no column 0
    EXPECT_EQ(in(kStatus), 7);
    out(kStatus, 0x00);
    EXPECT_EQ(kb().state.commandMode, 0);
    EXPECT_EQ(in(kStatus), 0x00); // the key status again
}

TEST_F(KeyboardControllerTest, FunctionKeyTableWrite) {
    out(kData, 0x10); // 0x10 through the data port also enters command mode
    EXPECT_EQ(kb().state.commandMode, 3);
    out(kStatus, 0xA6); // write column 6 (HELP)
    EXPECT_EQ(in(kStatus), 5);
    EXPECT_EQ(in(kData), 0); // nothing to read while writing
    for (uint8_t v : {0x31, 0x32, 0x33, 0x34})
        out(kData, v); // the fourth is ignored
    out(kStatus, 0x86);
    EXPECT_EQ(in(kData), 0x31);
    EXPECT_EQ(in(kData), 0x32);
    EXPECT_EQ(in(kData), 0x33);
    EXPECT_EQ(kb().state.functionKeyTable[0][4], 0x0B); // F5 untouched
}

TEST_F(KeyboardControllerTest, RepeatCommands) {
    struct Case {
        uint8_t command;
        uint8_t delay, interval;
    };
    const Case cases[] = {
        {0x6F, 120, 6}, {0x60, 30, 6}, {0x65, 60, 6}, {0x4F, 60, 19}, {0x40, 60, 1}, {0x47, 60, 10},
    };
    for (const Case& c : cases) {
        m->resetMachine();
        out(kStatus, 0x10);
        out(kStatus, c.command);
        EXPECT_EQ(kb().state.repeatDelay, c.delay) << std::hex << int(c.command);
        EXPECT_EQ(kb().state.repeatInterval, c.interval) << std::hex << int(c.command);
        EXPECT_EQ(in(kStatus), 4);
        EXPECT_EQ(kb().state.commandMode, 3);
    }
}

TEST_F(KeyboardControllerTest, ResetCommandRestoresPowerOn) {
    out(kStatus, 0x10);
    out(kStatus, 0x6F);
    out(kStatus, 0xA1);
    out(kData, 0x55);
    out(kStatus, 0x01);
    m->joysticks.joyPort1Bits = 0x2A;
    m->paste.pasteBytes(std::vector<uint8_t>{'x', 'y'});
    kb().keyDown('q', 0x10);
    kb().setKeyJoyBits(0x3E);
    out(kStatus, 0x10);
    out(kStatus, 0xC0);
    EXPECT_EQ(kb().state.repeatDelay, 60);
    EXPECT_EQ(kb().state.functionKeyTable[0][0], 0x01);
    EXPECT_EQ(kb().state.commandMode, 0);
    EXPECT_EQ(kb().state.commandStatus, 4);
    EXPECT_EQ(kb().heldCount, 0);
    EXPECT_EQ(kb().keyJoyBits(), 0x3F);
    EXPECT_EQ(m->joysticks.joyPort1Bits, 0x3F);
    EXPECT_FALSE(m->paste.exists());
    EXPECT_EQ(in(kStatus), 0);
}

TEST_F(KeyboardControllerTest, StateBlockRoundTripAndLayout) {
    out(kStatus, 0x10);
    out(kStatus, 0x61); // delay 36
    out(kStatus, 0x42); // interval 4
    out(kStatus, 0xA2); // write column 2
    out(kData, 0x77);
    MemoryStateSink sink;
    ASSERT_TRUE(kb().save(sink));
    ASSERT_EQ(sink.bytes.size(), 25u);
    const std::vector<uint8_t> expected{0,    2,    1,    36,   4,    1,    5, //
                                        0x01, 0x77, 0x04, 0x06, 0x0B, 0x1D, 0x15, 0x18, 0x12,
                                        0x05, 0x03, 0x1D, 0x1A, 0x10, 0x13, 0x07, 0x0C, 0x1D};
    EXPECT_EQ(sink.bytes, expected);

    m->resetMachine();
    MemoryStateSource source(sink.bytes);
    ASSERT_TRUE(kb().load(source));
    out(kData, 0x78); // still in table write mode, second row
    EXPECT_EQ(kb().state.functionKeyTable[1][1], 0x78);

    MemoryStateSource empty({});
    EXPECT_FALSE(kb().load(empty));
    EXPECT_EQ(kb().state.repeatDelay, 60); // reset values stay
}

TEST_F(KeyboardControllerTest, DamagedStateBlockIsHarmless) {
    // A column beyond the table and an unknown mode, as a damaged snapshot
    // might carry them.
    std::vector<uint8_t> block(25, 0xFF);
    block[1] = 1;   // table read
    block[2] = 200; // column
    block[5] = 0;   // row
    MemoryStateSource source(block);
    ASSERT_TRUE(kb().load(source));
    EXPECT_EQ(in(kData), 0);
    kb().state.commandMode = 2;
    kb().state.tableRow = 0;
    out(kData, 0x12);
    kb().state.commandMode = 9;
    EXPECT_EQ(in(kData), 0);
    EXPECT_EQ(in(kStatus), 0xFF);
    out(kStatus, 0x00);
    EXPECT_EQ(kb().state.commandMode, 0);
}

TEST_F(KeyboardControllerTest, DroppedKeyState) {
    kb().modifiers = keymod::kLeftShift;
    kb().keyDown('a', 0x1E);
    kb().setKeyJoyBits(0x3E);
    kb().dropKeyState();
    EXPECT_EQ(kb().heldCount, 0);
    EXPECT_EQ(kb().repeatCountdown, 0);
    EXPECT_EQ(kb().modifiers, 0);
    EXPECT_EQ(kb().keyJoyBits(), 0x3F);
    EXPECT_EQ(in(kStatus), 0);
    EXPECT_EQ(in(kData), 0);
}

} // namespace
} // namespace kivrel
