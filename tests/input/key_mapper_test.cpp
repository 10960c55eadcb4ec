// SPDX-License-Identifier: GPL-3.0-or-later
// Host keys through the key mapper into the keyboard controller.
#include <gtest/gtest.h>

#include "host/host_key_codes.h"
#include "support/test_machine.h"

namespace kivrel {
namespace {

uint8_t key(const char* name) {
    const auto code = hostKeyFromName(name);
    EXPECT_TRUE(code.has_value()) << name;
    return code.value_or(0);
}

class KeyMapperTest : public ::testing::Test {
  protected:
    KeyMapperTest() { m->resetMachine(); }
    // The CAPS and KANA lamps as the machine shows them.
    std::pair<bool, bool> lamps() const {
        return {m.machine->lamps().caps, m.machine->lamps().kana};
    }
    void press(const char* name) { m->keyMapper.keyDown(key(name)); }
    void release(const char* name) { m->keyMapper.keyUp(key(name)); }
    // The code waiting for the machine, if any.
    std::optional<uint8_t> code() {
        if (!(m->portRead(0x1B) & 0x01)) return std::nullopt;
        return m->portRead(0x1A);
    }

    test::TestMachine m;
};

TEST_F(KeyMapperTest, CodesByLayoutLocksAndModifiers) {
    struct Case {
        const char* name;
        bool windows, kana, romaji, caps, numLock;
        std::vector<const char*> held;
        const char* key;
        std::optional<uint8_t> code;
    };
    const Case cases[] = {
        {"SMC SHIFT+2", false, false, false, false, true, {"LSHIFT"}, "2", 0x40},
        {"Windows SHIFT+2", true, false, false, false, true, {"RSHIFT"}, "2", 0x22},
        {"kana Q", false, true, false, false, true, {}, "Q", 0xB6},
        {"kana+SHIFT C", false, true, false, false, true, {"LSHIFT"}, "C", 0xAF},
        {"Windows kana+SHIFT Z", true, true, false, false, true, {"LSHIFT"}, "Z", 0xAF},
        {"romaji MINUS", false, true, true, false, true, {}, "MINUS", 0xB0},
        {"romaji+SHIFT MINUS", false, true, true, false, true, {"LSHIFT"}, "MINUS", 0x5F},
        {"CAPS A", false, false, false, true, true, {}, "A", 0x41},
        {"CAPS SHIFT+A", false, false, false, true, true, {"LSHIFT"}, "A", 0x61},
        {"CAPS kana Q", false, true, false, true, true, {}, "Q", 0xB6},
        {"CAPS digit", false, false, false, true, true, {}, "1", 0x31},
        {"SMC Tab is CTRL", false, false, false, false, true, {"TAB"}, "A", 0x01},
        {"SMC Tab CTRL with CAPS", false, false, false, true, true, {"TAB"}, "A", 0x01},
        {"SMC left Ctrl types TAB", false, false, false, false, true, {}, "LCONTROL", 0x09},
        {"SMC host Tab alone", false, false, false, false, true, {}, "TAB", std::nullopt},
        {"Windows left Ctrl", true, false, false, false, true, {"LCONTROL"}, "A", 0x01},
        {"Windows right Ctrl", true, false, false, false, true, {"RCONTROL"}, "Z", 0x1A},
        {"Windows Tab", true, false, false, false, true, {}, "TAB", 0x09},
        {"F1", false, false, false, false, true, {}, "F1", 0x01},
        {"SHIFT+F3", false, false, false, false, true, {"LSHIFT"}, "F3", 0x12},
        {"CTRL+F2", false, false, false, false, true, {"TAB"}, "F2", 0x10},
        {"kana SHIFT+F5", false, true, false, false, true, {"LSHIFT"}, "F5", 0x03},
        {"CONVERT is HELP", true, false, false, false, true, {}, "CONVERT", 0x1D},
        {"SMC right Ctrl is HELP", false, false, false, false, true, {}, "RCONTROL", 0x1D},
        {"F6 types nothing", false, false, false, false, true, {}, "F6", std::nullopt},
        {"numeric pad", false, false, false, false, true, {}, "NUMPAD8", 0x38},
        {"numeric pad without lock", false, false, false, false, false, {}, "NUMPAD8", 0x17},
        {"NUMPAD5 without lock", false, false, false, false, false, {}, "NUMPAD5", std::nullopt},
        {"left ALT", false, false, false, false, true, {"LMENU"}, "A", std::nullopt},
        {"right ALT", false, false, false, false, true, {"RMENU"}, "RETURN", std::nullopt},
        {"SHIFT then CTRL", true, false, false, false, true, {"LSHIFT", "LCONTROL"}, "B", 0x02},
        {"CTRL then SHIFT", true, false, false, false, true, {"LCONTROL", "LSHIFT"}, "B", 0x42},
        {"YEN SMC", false, false, false, false, true, {}, "YEN", 0x7F},
    };
    for (const Case& c : cases) {
        m->resetMachine();
        m->options.keyMode = c.windows;
        m->options.kanaLock = c.kana;
        m->options.romaKana = c.romaji;
        m->options.capsLock = c.caps;
        m->keyMapper.numLock = c.numLock;
        for (const char* h : c.held)
            press(h);
        (void)code(); // a modifier that types (left Ctrl in the SMC layout)
        press(c.key);
        EXPECT_EQ(code(), c.code) << c.name;
        release(c.key);
        for (const char* h : c.held)
            release(h);
        EXPECT_EQ(m->keyboard.heldCount, 0) << c.name;
        EXPECT_EQ(m->keyboard.modifiers, 0) << c.name;
    }
}

TEST_F(KeyMapperTest, AnyKeyCodeInAnyState) {
    for (int state = 0; state < 32; ++state) {
        m->resetMachine();
        m->options.keyMode = state & 1;
        m->options.kanaLock = state & 2;
        m->options.romaKana = state & 4;
        m->options.capsLock = state & 8;
        m->keyMapper.numLock = state & 16;
        for (int k = 0; k < 256; ++k) {
            m->keyMapper.keyDown(static_cast<uint8_t>(k));
            m->keyMapper.keyUp(static_cast<uint8_t>(k));
            ASSERT_EQ(m->keyboard.heldCount, 0) << state << " " << k;
            ASSERT_EQ(m->keyboard.modifiers, 0) << state << " " << k;
            ASSERT_EQ(m->keyboard.keyJoyBits(), 0x3F) << state << " " << k;
        }
    }
}

TEST_F(KeyMapperTest, CursorKeysAreAJoystick) {
    press("UP");
    EXPECT_EQ(m->keyboard.keyJoyBits(), 0x3E);
    EXPECT_EQ(code(), 0x17);
    press("DOWN"); // the newer direction wins
    EXPECT_EQ(m->keyboard.keyJoyBits(), 0x3D);
    release("DOWN");
    EXPECT_EQ(m->keyboard.keyJoyBits(), 0x3F);
    release("UP");
    press("LEFT");
    press("SPACE");
    EXPECT_EQ(m->keyboard.keyJoyBits(), 0x2B);
    press("RIGHT");
    EXPECT_EQ(m->keyboard.keyJoyBits(), 0x27);
    release("SPACE");
    release("RIGHT");
    release("LEFT");
    EXPECT_EQ(m->keyboard.keyJoyBits(), 0x3F);

    // ALT suppresses the code but not the joystick.
    while (code()) {
    }
    press("LMENU");
    press("LEFT");
    EXPECT_EQ(m->keyboard.keyJoyBits(), 0x3B);
    EXPECT_EQ(code(), std::nullopt);
    release("LEFT");
    release("LMENU");

    // The joystick is read through port 0x51 (bit 8 set: port 1).
    press("RIGHT");
    m->systemPorts.inBlanking = 1;
    EXPECT_EQ(m->portRead(0x0151), 0x37);
    release("RIGHT");
    EXPECT_EQ(m->portRead(0x0151), 0x3F);
}

TEST_F(KeyMapperTest, NumericPadWithoutNumLock) {
    m->keyMapper.numLock = false;
    press("NUMPAD8");
    EXPECT_EQ(code(), 0x17); // UP
    EXPECT_EQ(m->keyboard.keyJoyBits(), 0x3F);
    ASSERT_EQ(m->keyboard.heldCount, 1);
    EXPECT_EQ(m->keyboard.heldKeys[0].hostKey, key("NUMPAD8"));
    release("NUMPAD8");
    EXPECT_EQ(m->keyboard.heldCount, 0);
}

TEST_F(KeyMapperTest, CommandModeTypesNothing) {
    m->portWrite(0x1B, 0x10);
    press("A");
    EXPECT_EQ(m->keyboard.heldCount, 0);
    EXPECT_EQ(m->portRead(0x1B), 4);
}

TEST_F(KeyMapperTest, EventsApplyInOrderThenReleasedModifiersClearTheirStatus) {
    const HostKeyEvent first[] = {
        {key("LSHIFT"), true}, {key("A"), true}, {0, true}}; // no key has code 0
    m->keyMapper.applyEvents(first);
    EXPECT_EQ(m->portRead(0x1B), 0x45);
    EXPECT_EQ(m->portRead(0x1A), 'A');
    const HostKeyEvent second[] = {{key("A"), false}, {key("LSHIFT"), false}};
    m->keyMapper.applyEvents(second);
    // SHIFT is up: its status bit goes after the events.
    EXPECT_EQ(m->portRead(0x1B), 0x00);
}

// Host key events wait in the machine for the start of a frame, which takes
// at most 64 of them; the rest wait for the next one.
TEST_F(KeyMapperTest, FramesTakeQueuedEventsSixtyFourAtATime) {
    for (int i = 0; i < 32; ++i) {
        m->queueKey(key("B"), true);
        m->queueKey(key("B"), false);
    }
    m->queueKey(key("X"), true);
    EXPECT_EQ(m->keyboard.heldCount, 0); // nothing before the frame
    m->runFrame();
    EXPECT_EQ(m->keyboard.heldCount, 0);
    m->runFrame();
    ASSERT_EQ(m->keyboard.heldCount, 1);
    EXPECT_EQ(m->keyboard.heldKeys[0].hostKey, key("X"));
}

// The host keyboard lost or given up (the window lost the focus): held
// keys, modifiers, the joystick keys' slots and the events still queued
// are forgotten.
TEST_F(KeyMapperTest, ReleasingTheKeysForgetsEverythingHeldAndQueued) {
    press("A");
    m->joysticks.keySlots[0][0] = 0x20;
    m->keyboard.modifiers = keymod::kLeftShift;
    m->queueKey(key("B"), true); // pressed while the window was inactive
    m->releaseKeys();
    EXPECT_EQ(m->keyboard.heldCount, 0);
    EXPECT_EQ(m->keyboard.modifiers, 0);
    EXPECT_EQ(m->joysticks.keySlots[0][0], 0);
    EXPECT_EQ(m->portRead(0x1B), 0);
    m->runFrame();
    EXPECT_EQ(m->keyboard.heldCount, 0);
}

// The CAPS and KANA locks are the machine's options, shown on its lamps; the
// host's Num Lock only decides what the keypad types.
TEST_F(KeyMapperTest, LocksAreOptionsShownOnTheLamps) {
    Machine& machine = *m.machine;
    machine.toggleCapsLock();
    machine.toggleKanaLock();
    EXPECT_TRUE(m->options.capsLock);
    EXPECT_TRUE(machine.options().kanaLock);
    EXPECT_EQ(lamps(), (std::pair<bool, bool>{true, true}));
    machine.toggleCapsLock();
    EXPECT_FALSE(m->options.capsLock);
    EXPECT_EQ(lamps(), (std::pair<bool, bool>{false, true}));
    machine.setNumLock(false);
    EXPECT_FALSE(m->keyMapper.numLock);
    press("NUMPAD8");
    EXPECT_EQ(code(), 0x17);
    // New options set the locks as well.
    MachineOptions options = machine.options();
    options.kanaLock = false;
    machine.setOptions(options);
    EXPECT_EQ(lamps(), (std::pair<bool, bool>{false, false}));
}

} // namespace
} // namespace kivrel

namespace kivrel {
namespace {

TEST(KeyMapperIndicators, LocksShowOnTheDisplay) {
    test::TestMachine m;
    m->keyMapper.toggleCapsLock();
    m->keyMapper.toggleKanaLock();
    m.display->update();
    EXPECT_EQ(m.display->indicatorStates[DisplaySurface::kCapsLock], 1);
    EXPECT_EQ(m.display->indicatorStates[DisplaySurface::kKanaLock], 1);
    m->keyMapper.toggleCapsLock();
    m.display->update();
    EXPECT_EQ(m.display->indicatorStates[DisplaySurface::kCapsLock], 0);
}

} // namespace
} // namespace kivrel
