// SPDX-License-Identifier: GPL-3.0-or-later
// A Z80 program that reads the keyboard through its interrupt, driven by
// typed text and held host keys: in a test machine, and through the headless
// runner's --type and --key options.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include "frontend/host_keyboard.h"
#include "host/host_key_codes.h"
#include "support/test_machine.h"

extern char** environ;

namespace kivrel {
namespace {

constexpr uint16_t kBuffer = 0x8000;
constexpr uint16_t kCount = 0x7FF2;
const std::string kProgram = KIVREL_Z80_DIR "/keyboard_reader.bin";

using Pairs = std::vector<std::pair<uint8_t, uint8_t>>; // (status, code)

Pairs readPairs(const uint8_t* ram) {
    Pairs pairs;
    for (int i = 0; i < ram[kCount]; ++i)
        pairs.emplace_back(ram[kBuffer + 2 * i], ram[kBuffer + 2 * i + 1]);
    return pairs;
}

// The host keyboard's events of a frame handed to the machine, as a
// front-end does before the frame.
void handKeys(ScriptedHostKeyboard& keyboard, Machine& machine) {
    std::array<HostKeyEvent, HostKeyboard::kMaxEvents> events;
    size_t count = 0;
    if (keyboard.fetchKeyEvents(events, count) != KeyFetchResult::Ok) return;
    for (size_t i = 0; i < count; ++i)
        machine.keyEvent(events[i].key, events[i].down);
}

TEST(KeyboardProgram, TypedTextThenKeys) {
    ScriptedHostKeyboard keyboard;
    test::TestMachine m;
    m.bootProgram(kProgram);
    m.machine->paste("AB\r\nｶ");
    keyboard.hold(*hostKeyFromName("LSHIFT"), 10, 10);
    keyboard.hold(*hostKeyFromName("2"), 11, 2);
    keyboard.hold(*hostKeyFromName("TAB"), 30, 5); // CTRL in the SMC layout
    keyboard.hold(*hostKeyFromName("Z"), 31, 2);
    keyboard.hold(*hostKeyFromName("NUMPAD4"), 40, 70); // held until frame 110
    for (uint32_t frame = 0; frame < 110; ++frame) {
        keyboard.setFrame(frame);
        handKeys(keyboard, *m.machine);
        m->runFrame();
    }
    const Pairs expected{
        {0x01, 'A'},  {0x01, 'B'}, {0x01, 0x0D}, {0x01, 0xB6}, // the paste
        {0x45, '@'},                                           // SHIFT+2
        {0x85, 0x1A},                                          // CTRL+Z
        {0x05, '4'},  {0x05, '4'}, {0x05, '4'},                // NUMPAD4, repeats at 60 and 66
    };
    EXPECT_EQ(readPairs(m->memory.ram()), expected);
    EXPECT_FALSE(m->paste.exists());
}

// Runs the headless runner; returns its exit status.
int runHeadless(const std::vector<std::string>& args) {
    std::vector<std::string> all{KIVREL_HEADLESS};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST(KeyboardProgram, HeadlessRunnerTypesAndPressesKeys) {
    test::TempDir dir;
    const std::string ram = dir.file("ram.bin");
    ASSERT_EQ(runHeadless({"--rom", kProgram, "--frames", "40", "--dir", dir.path(), "--type",
                           "Hi\r\n", "--key", "LSHIFT@5+4", "--key", "1@6+1", "--dump-ram", ram}),
              0);
    const Pairs expected{{0x01, 'H'}, {0x01, 'i'}, {0x01, 0x0D}, {0x45, '!'}};
    EXPECT_EQ(readPairs(test::readBinary(ram).data()), expected);
}

TEST(KeyboardProgram, HeadlessRunnerRomajiAndLayout) {
    test::TempDir dir;
    const std::string ram = dir.file("ram.bin");
    ASSERT_EQ(runHeadless({"--rom",  kProgram,   "--frames",   "20",      "--dir", dir.path(),
                           "--kana", "--romaji", "--layout",   "windows", "--key", "K@2+1",
                           "--key",  "Y@4+1",    "--key",      "A@6+1",   "--key", "LSHIFT@8+4",
                           "--key",  "2@9+1",    "--dump-ram", ram}),
              0);
    // KYA is two codes: the second is offered by a status read.
    const Pairs expected{{0x05, 0xB7}, {0x01, 0xAC}, {0x45, 0x22}};
    EXPECT_EQ(readPairs(test::readBinary(ram).data()), expected);
}

TEST(KeyboardProgram, HeadlessRunnerRejectsBadKeys) {
    EXPECT_EQ(runHeadless({"--key", "NOSUCHKEY@1+1"}), 2);
    EXPECT_EQ(runHeadless({"--key", "A@1"}), 2);
    EXPECT_EQ(runHeadless({"--key", "A@x+1"}), 2);
    EXPECT_EQ(runHeadless({"--key", "A@1+0"}), 2);
    EXPECT_EQ(runHeadless({"--layout", "dvorak"}), 2);
}

} // namespace
} // namespace kivrel
