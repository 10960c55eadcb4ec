// Paste delivery through the keyboard controller's status/data protocol.
#include <gtest/gtest.h>

#include "frontend/clipboard.h"
#include "support/test_machine.h"

namespace kivrel {
namespace {

struct RecordingPasteMenu final : PasteMenu {
    void updatePasteMenu(bool exists, bool running) override {
        updates.push_back({exists, running});
    }
    struct Update {
        bool exists, running;
        bool operator==(const Update&) const = default;
    };
    std::vector<Update> updates;
};

class PasteTest : public ::testing::Test {
  protected:
    PasteTest() : m(host()) { m->resetMachine(); }
    MachineHost host() {
        MachineHost h;
        h.pasteMenu = &menu;
        return h;
    }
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

    RecordingPasteMenu menu;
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
    TextClipboard clipboard("ab");
    m->paste.pasteCommand(clipboard);
    ASSERT_EQ(menu.updates.size(), 1u);
    EXPECT_EQ(menu.updates.back(), (RecordingPasteMenu::Update{true, true}));
    EXPECT_EQ(m->cpu.interruptRequest, 0); // nothing until the status is read
    EXPECT_EQ(m->portRead(0x1B), 0x01);
    EXPECT_EQ(m->cpu.interruptRequest, 1);
    EXPECT_EQ(m->portRead(0x1A), 'a');
    EXPECT_EQ(m->cpu.interruptRequest, 0);
    EXPECT_EQ(readAll(), std::vector<uint8_t>{'b'});
    // The end of the paste updates the menu: no paste any more.
    EXPECT_EQ(menu.updates.back(), (RecordingPasteMenu::Update{false, false}));
}

TEST_F(PasteTest, StopResumeAndKeys) {
    m->paste.pasteBytes(std::vector<uint8_t>{'1', '2', '3'});
    EXPECT_EQ(readCode(), '1');
    m->paste.toggleRunning();
    EXPECT_EQ(menu.updates.back(), (RecordingPasteMenu::Update{true, false}));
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
    TextClipboard empty("");
    m->paste.pasteCommand(empty);
    EXPECT_EQ(menu.updates.back(), (RecordingPasteMenu::Update{false, true}));
    TextClipboard closed("zz");
    closed.available = false;
    m->paste.pasteCommand(closed);
    EXPECT_FALSE(m->paste.exists());

    // An empty clipboard leaves a running paste where it was.
    m->paste.pasteBytes(std::vector<uint8_t>{'a', 'b'});
    EXPECT_EQ(readCode(), 'a');
    m->paste.pasteCommand(empty);
    EXPECT_EQ(readAll(), std::vector<uint8_t>{'b'});
}

TEST_F(PasteTest, KeyboardResetReleasesWithoutMenuUpdate) {
    m->paste.pasteBytes(std::vector<uint8_t>{'a', 'b'});
    const size_t updates = menu.updates.size();
    m->resetMachine();
    EXPECT_FALSE(m->paste.exists());
    EXPECT_EQ(menu.updates.size(), updates);
    EXPECT_EQ(readCode(), std::nullopt);
}

TEST_F(PasteTest, Utf8ClipboardText) {
    TextClipboard clipboard("ｱが\r\nＡ¥漢");
    EXPECT_EQ(m->paste.pasteCommand(clipboard), 1u);
    EXPECT_EQ(readAll(), (std::vector<uint8_t>{0xB1, 0xB6, 0xDE, 0x0D, 0x41, 0x5C}));

    // Nothing typeable: the count, and a running paste stays.
    m->paste.pasteBytes(std::vector<uint8_t>{'a', 'b'});
    EXPECT_EQ(readCode(), 'a');
    TextClipboard kanji("漢字");
    EXPECT_EQ(m->paste.pasteCommand(kanji), 2u);
    EXPECT_EQ(readAll(), std::vector<uint8_t>{'b'});
}

} // namespace
} // namespace kivrel
