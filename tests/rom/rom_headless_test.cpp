// SPDX-License-Identifier: GPL-3.0-or-later
// kivrel-headless on a fresh machine: no ROM file anywhere, so the built-in
// ROM runs. The start screen as a picture, typed commands, held keys with
// and without the KANA lock, and a boot disk on the command line.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "rom_machine.h"
#include "storage/disk_fixtures.h"
#include "support/test_machine.h"
#include "video/picture_compare.h"

namespace kivrel {
namespace {

struct HeadlessRun {
    int status = -1;
    std::string output;
    std::vector<uint8_t> ram;
    std::vector<uint8_t> cram;

    // Row of the text screen as shown (the display start is in the ROM's
    // work area), trailing blanks cut.
    std::string row(int r) const {
        const int start = ram[test::kScreenStart] | (ram[test::kScreenStart + 1] << 8);
        std::string line;
        for (int c = 0; c < 80; ++c)
            line += static_cast<char>(cram[(start + r * 80 + c) & 2047]);
        return line.erase(line.find_last_not_of(' ') + 1);
    }
    bool hasRow(const std::string& text) const {
        for (int r = 0; r < 25; ++r)
            if (row(r) == text) return true;
        return false;
    }
};

// Runs kivrel-headless with --dir in a fresh directory (so no smcrom.dat
// is found) and the given arguments, then reads its RAM and CRAM dumps.
HeadlessRun runHeadless(const test::TempDir& dir, std::vector<std::string> arguments) {
    std::vector<std::string> all{KIVREL_HEADLESS,     "--dir",        dir.path(), "--dump-ram",
                                 dir.file("ram.bin"), "--data-output"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string outputPath = dir.file("output.txt");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    HeadlessRun run;
    pid_t pid;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (spawned != 0 || waitpid(pid, &status, 0) != pid) return run;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const std::vector<uint8_t> output = test::readBinary(outputPath);
    run.output.assign(output.begin(), output.end());
    if (run.status == 0) {
        run.ram = test::readBinary(dir.file("ram.bin"));
        run.cram = test::readBinary(dir.file("Z80CRAM.000"));
    }
    return run;
}

TEST(RomHeadless, StartScreenMatchesTheBaseline) {
    test::TempDir dir;
    const HeadlessRun run =
        runHeadless(dir, {"--frames", "60", "--screenshot", dir.file("start.png")});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(run.output.empty()) << run.output;
    test::RgbImage picture;
    ASSERT_TRUE(test::readPng(dir.file("start.png"), picture));
    EXPECT_TRUE(test::matchesBaseline(picture, "start_screen"));
}

TEST(RomHeadless, TypedCommandsWriteAndDumpMemory) {
    test::TempDir dir;
    const HeadlessRun run =
        runHeadless(dir, {"--frames", "150", "--type", "e 8000 4b 69 76 72 65 6c\rd 8000 8007\r"});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(std::string(run.ram.begin() + 0x8000, run.ram.begin() + 0x8006), "Kivrel");
    EXPECT_TRUE(run.hasRow("* d 8000 8007"));
    EXPECT_TRUE(run.hasRow("8000: 4B 69 76 72 65 6C 00 00                          Kivrel.."));
}

TEST(RomHeadless, KeyboardTestShowsTheCodesOfHeldKeys) {
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {"plain keys",
         {"--key", "A@40+1", "--key", "LSHIFT@50+6", "--key", "A@52+1", "--key", "RETURN@60+1",
          "--key", "ESCAPE@70+1"},
         {"Key 61  a", "Key 41  A SHIFT", "Key 0D  RETURN", "Key 1B  ESC"}},
        {"KANA lock",
         {"--kana", "--layout", "windows", "--key", "A@40+1", "--key", "S@50+1", "--key",
          "ESCAPE@70+1"},
         {"Key C1  \xC1", "Key C4  \xC4", "Key 1B  ESC"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        std::vector<std::string> arguments{"--frames", "90", "--type", "k\r"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const HeadlessRun run = runHeadless(dir, arguments);
        ASSERT_EQ(run.status, 0) << run.output;
        int first = 0;
        while (first < 25 && run.row(first) != "Keyboard test: press keys; ESC ends.")
            ++first;
        ASSERT_LT(first, 25);
        for (size_t i = 0; i < c.rows.size(); ++i)
            EXPECT_EQ(run.row(first + 1 + static_cast<int>(i)), c.rows[i]);
        EXPECT_EQ(run.row(first + 1 + static_cast<int>(c.rows.size())), "*");
    }
}

// Kana typed with the KANA lock go into the line like any character: the
// quoted text of E is written to memory.
TEST(RomHeadless, KanaInputInTheMonitorLine) {
    test::TempDir dir;
    const HeadlessRun run =
        runHeadless(dir, {"--frames", "90", "--kana", "--layout", "windows", "--type", "e 9000 '",
                          "--key", "A@40+1", "--key", "S@44+1", "--key", "RETURN@50+1"});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.ram[0x9000], 0xC1);
    EXPECT_EQ(run.ram[0x9001], 0xC4);
    EXPECT_EQ(run.ram[0x9002], 0x00);
    EXPECT_TRUE(run.hasRow("* e 9000 '\xC1\xC4"));
}

TEST(RomHeadless, BootsTheDiskNamedOnTheCommandLine) {
    const std::vector<uint8_t> program = test::readBinary(KIVREL_Z80_DIR "/boot_program.bin");
    test::BootHeader header;
    header.count = static_cast<uint8_t>((program.size() + 255) / 256);
    header.title = "HEADLESS";
    test::TempDir dir;
    const std::string disk = dir.file("boot.1dd");
    test::writeFile(disk, test::bootImage(header, program));
    const HeadlessRun run = runHeadless(dir, {"--frames", "60", disk});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(run.hasRow("Drive A: booting \"HEADLESS\""));
    EXPECT_TRUE(run.hasRow("Hello from the boot disk"));
    EXPECT_EQ(run.ram[0x9F00], 0);
}

} // namespace
} // namespace kivrel
