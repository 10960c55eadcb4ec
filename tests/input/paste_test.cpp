// SPDX-License-Identifier: GPL-3.0-or-later
// Paste delivery through the keyboard controller's status/data protocol.
#include <gtest/gtest.h>

#include "support/test_machine.h"

namespace kivrel {
namespace {

// What the paste menu item shows: whether a paste exists, and whether it runs.
struct MenuState {
    bool exists, running;
    bool operator==(const MenuState&) const = default;
};

class PasteTest : public ::testing::Test {
  protected:
    PasteTest() { m->resetMachine(); }
    MenuState menu() const { return {m.machine->pasteExists(), m.machine->pasteRunning()}; }
    // One status read and, when a code is ready, the data read that takes it.
    std::optional<uint8_t> readCode() {
        const uint8_t status = m->portRead(0x1B);
        if (!(status & 0x01)) return std::nullopt;
        return m->portRead(0x1A);
    }
    std::vector<uint8_t> readAll(size_t limit = 100) {
        std::vector<uint8_t> codes;
        while (codes.size() < limit) {
            auto c = readCode();
            if (!c) break;
            codes.push_back(*c);
        }
        return codes;
    }

    test::TestMachine m;
};

TEST_F(PasteTest, LineBreaksAndBytes) {
    struct Case {
        std::vector<uint8_t> text;
        std::vector<uint8_t> delivered;
    };
    const Case cases[] = {
        {{0x41, 0x42, 13, 10, 0x43}, {0x41, 0x42, 0x0D, 0x43}},
        {{0x41, 10, 0x42}, {0x41, 10, 0x42}}, // a lone LF stays
        {{13, 13, 10, 10}, {13, 13, 10}},     // only CR LF pairs merge
        {{13}, {13}},                         // CR at the end
        {{0x82, 0xA0, 0xB1, 0xFF}, {0x82, 0xA0, 0xB1, 0xFF}},
        {{0x41, 0x00, 0x42}, {0x41}}, // the text ends at a zero byte
    };
    for (const Case& c : cases) {
        m->paste.pasteBytes(c.text);
        EXPECT_EQ(readAll(), c.delivered);
        EXPECT_FALSE(m->paste.exists());
    }
}

TEST_F(PasteTest, InterruptAndMenu) {
    m->portWrite(0x1B, 0x01);
    m.machine->paste("ab");
    EXPECT_EQ(menu(), (MenuState{true, true}));
    EXPECT_EQ(m->cpu.interruptRequest, 0); // nothing until the status is read
    EXPECT_EQ(m->portRead(0x1B), 0x01);
    EXPECT_EQ(m->cpu.interruptRequest, 1);
    EXPECT_EQ(m->portRead(0x1A), 'a');
    EXPECT_EQ(m->cpu.interruptRequest, 0);
    EXPECT_EQ(readAll(), std::vector<uint8_t>{'b'});
    // At the end of the paste the menu shows none any more.
    EXPECT_EQ(menu(), (MenuState{false, false}));
}

TEST_F(PasteTest, StopResumeAndKeys) {
    m->paste.pasteBytes(std::vector<uint8_t>{'1', '2', '3'});
    EXPECT_EQ(readCode(), '1');
    m.machine->togglePaste();
    EXPECT_EQ(menu(), (MenuState{true, false}));
    // Stopped: the keyboard works normally.
    m->keyboard.keyDown('k', 0x25);
    EXPECT_EQ(readCode(), 'k');
    EXPECT_EQ(readCode(), std::nullopt);
    m->keyboard.keyUpByHostKey(0x25);
    m->paste.toggleRunning();
    EXPECT_EQ(readAll(), (std::vector<uint8_t>{'2', '3'}));
}

TEST_F(PasteTest, RunningPasteReplacesWaitingKeys) {
    m->paste.pasteBytes(std::vector<uint8_t>{'p', 'q'});
    m->keyboard.keyDown('k', 0x25); // typed while the paste runs: lost
    EXPECT_EQ(readAll(), (std::vector<uint8_t>{'p', 'q'}));
}

TEST_F(PasteTest, PastingAgainRestartsWithTheNewText) {
    m->paste.pasteBytes(std::vector<uint8_t>{'a', 'b', 'c'});
    EXPECT_EQ(readCode(), 'a');
    m->paste.pasteBytes(std::vector<uint8_t>{'x', 'y'});
    EXPECT_EQ(readAll(), (std::vector<uint8_t>{'x', 'y'}));
}

TEST_F(PasteTest, EmptyClipboard) {
    m.machine->paste("");
    EXPECT_EQ(menu(), (MenuState{false, true}));
    EXPECT_FALSE(m->paste.exists());

    // An empty clipboard leaves a running paste where it was.
    m->paste.pasteBytes(std::vector<uint8_t>{'a', 'b'});
    EXPECT_EQ(readCode(), 'a');
    m.machine->paste("");
    EXPECT_EQ(readAll(), std::vector<uint8_t>{'b'});
}

TEST_F(PasteTest, KeyboardResetReleasesThePaste) {
    m->paste.pasteBytes(std::vector<uint8_t>{'a', 'b'});
    m->resetMachine();
    EXPECT_FALSE(m->paste.exists());
    EXPECT_FALSE(m.machine->pasteExists());
    EXPECT_EQ(readCode(), std::nullopt);
}

TEST_F(PasteTest, Utf8ClipboardText) {
    EXPECT_EQ(m.machine->paste("ｱが\r\nＡ¥漢"), 1u);
    EXPECT_EQ(readAll(), (std::vector<uint8_t>{0xB1, 0xB6, 0xDE, 0x0D, 0x41, 0x5C}));

    // Nothing typeable: the count, and a running paste stays.
    m->paste.pasteBytes(std::vector<uint8_t>{'a', 'b'});
    EXPECT_EQ(readCode(), 'a');
    EXPECT_EQ(m.machine->paste("漢字"), 2u);
    EXPECT_EQ(readAll(), std::vector<uint8_t>{'b'});
}

} // namespace
} // namespace kivrel
