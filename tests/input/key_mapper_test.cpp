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
    KeyMapperTest() : m(host()) { m->resetMachine(); }
    // The CAPS and KANA indicators as the display shows them.
    std::pair<int, int> indicators() const {
        return {m.machine->display.indicatorStates[KeyMapper::kCapsIndicator],
                m.machine->display.indicatorStates[KeyMapper::kKanaIndicator]};
    }
    MachineHost host() {
        MachineHost h;
        h.keyboard = &keyboard;
        return h;
    }
    void press(const char* name) { m->keyMapper.keyDown(key(name)); }
    void release(const char* name) { m->keyMapper.keyUp(key(name)); }
    // The code waiting for the machine, if any.
    std::optional<uint8_t> code() {
        if (!(m->portRead(0x1B) & 0x01)) return std::nullopt;
        return m->portRead(0x1A);
    }

    ScriptedHostKeyboard keyboard;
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
        m->settings.keyMode = c.windows;
        m->settings.kanaLock = c.kana;
        m->settings.romaKana = c.romaji;
        m->settings.capsLock = c.caps;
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
        m->settings.keyMode = state & 1;
        m->settings.kanaLock = state & 2;
        m->settings.romaKana = state & 4;
        m->settings.capsLock = state & 8;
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

TEST_F(KeyMapperTest, PollDeliversEventsInOrder) {
    keyboard.schedule(0, key("LSHIFT"), true);
    keyboard.schedule(0, key("A"), true);
    keyboard.schedule(0, 0, true); // no key has code 0
    keyboard.schedule(1, key("A"), false);
    keyboard.schedule(1, key("LSHIFT"), false);
    keyboard.setFrame(0);
    m->keyMapper.poll();
    EXPECT_EQ(m->portRead(0x1B), 0x45);
    EXPECT_EQ(m->portRead(0x1A), 'A');
    keyboard.setFrame(1);
    m->keyMapper.poll();
    // SHIFT is up: its status bit goes after the poll.
    EXPECT_EQ(m->portRead(0x1B), 0x00);

    // At most 64 events a frame; the rest wait for the next one.
    for (int i = 0; i < 35; ++i) {
        keyboard.schedule(2, key("B"), true);
        keyboard.schedule(2, key("B"), false);
    }
    keyboard.setFrame(2);
    m->keyMapper.poll();
    EXPECT_FALSE(keyboard.idle());
    m->keyMapper.poll();
    EXPECT_TRUE(keyboard.idle());
}

TEST_F(KeyMapperTest, LostAndFailedKeyboard) {
    keyboard.schedule(0, key("X"), true);
    keyboard.failNextFetch = KeyFetchResult::InputLost; // acquired again, fetched again
    m->keyMapper.poll();
    EXPECT_EQ(m->keyboard.heldCount, 1);

    m->joysticks.keySlots[0][0] = 0x20;
    m->keyboard.modifiers = keymod::kLeftShift;
    keyboard.failNextFetch = KeyFetchResult::Failed;
    m->keyMapper.poll();
    EXPECT_EQ(m->keyboard.heldCount, 0);
    EXPECT_EQ(m->keyboard.modifiers, 0);
    EXPECT_EQ(m->joysticks.keySlots[0][0], 0);
    EXPECT_EQ(m->portRead(0x1B), 0);
}

TEST_F(KeyMapperTest, LockSynchronisation) {
    keyboard.locks = {false, true, false};
    m->settings.capsLock = true;
    m->settings.kanaLock = true;
    m->keyMapper.syncCapsLock();
    m->keyMapper.syncKanaLock();
    // Only the host lock that differs is pressed.
    EXPECT_EQ(keyboard.lockPresses, std::vector<HostLockKey>{HostLockKey::Caps});
    EXPECT_EQ(keyboard.locks[0], true);
    EXPECT_EQ(indicators(), (std::pair<int, int>{1, 1}));

    // The host's lock keys set the locks; the Japanese keys and clicks invert.
    keyboard.locks[1] = false;
    m->keyMapper.hostScrollLockKey();
    EXPECT_FALSE(m->settings.kanaLock);
    m->keyMapper.toggleCapsLock();
    EXPECT_FALSE(m->settings.capsLock);
    EXPECT_EQ(keyboard.locks[0], false);
    keyboard.locks[2] = false;
    m->keyMapper.hostNumLockKey();
    EXPECT_FALSE(m->keyMapper.numLock);
    EXPECT_EQ(indicators(), (std::pair<int, int>{0, 0}));

    // A host that cannot tell its locks keeps the settings.
    keyboard.locks = {};
    keyboard.lockPresses.clear();
    m->keyMapper.toggleKanaLock();
    m->keyMapper.hostCapsLockKey();
    EXPECT_TRUE(m->settings.kanaLock);
    EXPECT_FALSE(m->settings.capsLock);
    EXPECT_TRUE(keyboard.lockPresses.empty());
}

TEST_F(KeyMapperTest, AcquireReadsHostLocksAndDropsKeys) {
    press("A");
    keyboard.schedule(0, key("B"), true); // pressed while the window was inactive
    keyboard.locks = {true, false, false};
    m->keyMapper.acquire();
    EXPECT_TRUE(m->settings.capsLock);
    EXPECT_FALSE(m->settings.kanaLock);
    EXPECT_FALSE(m->keyMapper.numLock);
    EXPECT_EQ(m->keyboard.heldCount, 0);
    EXPECT_TRUE(keyboard.idle());
    m->keyMapper.poll();
    EXPECT_EQ(m->keyboard.heldCount, 0);

    press("C");
    m->keyMapper.unacquire();
    EXPECT_EQ(m->keyboard.heldCount, 0);
}

} // namespace
} // namespace kivrel

namespace kivrel {
namespace {

TEST(KeyMapperIndicators, LocksShowOnTheDisplay) {
    test::TestMachine m;
    m->keyMapper.toggleCapsLock();
    m->keyMapper.toggleKanaLock();
    EXPECT_EQ(m->display.indicatorStates[KeyMapper::kCapsIndicator], 1);
    EXPECT_EQ(m->display.indicatorStates[KeyMapper::kKanaIndicator], 1);
    m->keyMapper.toggleCapsLock();
    EXPECT_EQ(m->display.indicatorStates[KeyMapper::kCapsIndicator], 0);
}

} // namespace
} // namespace kivrel
