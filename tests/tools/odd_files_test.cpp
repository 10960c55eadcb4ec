// SPDX-License-Identifier: GPL-3.0-or-later
// kivrel-headless given FIFOs where files belong, and the failures a
// script must see: every run here ends within its time limit, reports what
// went wrong and exits non-zero when the run could not do what it was
// asked. A FIFO named as an output is refused, never replaced.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "support/test_machine.h"

namespace kivrel {
namespace {

using Result = test::CommandResult;

// Runs the program in the folder (--dir), "@" in the arguments standing
// for that folder's path. A run that blocks is ended after 30 seconds
// (status 124).
Result runIn(const test::TempDir& dir, std::string arguments) {
    for (size_t at = arguments.find('@'); at != std::string::npos; at = arguments.find('@', at))
        arguments.replace(at, 1, dir.path());
    return test::runCommand("timeout -k 5 30 " + std::string(KIVREL_HEADLESS) + " --dir " +
                            dir.path() + " " + arguments);
}

const std::string kRom = std::string(KIVREL_Z80_DIR) + "/screen.bin";

void writeText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

void writeRawDisk(const std::string& path) {
    writeText(path, std::string(327680, '\0'));
}

TEST(HeadlessOddFiles, AFifoNamedAsAnyInputFailsAtOnceWithItsMessage) {
    struct Case {
        const char* fifo;      // made a FIFO in the folder
        const char* settings;  // Kivrel.ini, "" for none
        std::string arguments; // after --dir
        int status;
        const char* message;
    };
    const std::string run = "--rom " + kRom + " --frames 1 ";
    const Case cases[] = {
        {"disk.1dd", "", run + "@disk.1dd", 1, "drive A: cannot insert disk.1dd"},
        {"disk.zip", "", run + "@disk.zip", 1, "drive A: cannot insert disk.zip"},
        {"state.sm7", "", run + "--load-state @state.sm7", 1, "ファイルが開けません。"},
        {"state.sm7", "", run + "@state.sm7", 1, "ファイルが開けません。"},
        {"rom.dat", "", "--rom @rom.dat --frames 1", 1, "Shadow ROM イメージが見つかりません。"},
        {"kanji.dat", "", run + "--kanji @kanji.dat", 0, ""},
        {"FDD_SEEK.WAV", "", run + "--wav @out.wav", 0, ""},
        {"Kivrel.ini", "", run, 1, "cannot write"},
        // The settings name it at every start: the start goes on without it.
        {"disk.1dd", "[Kivrel]\nDiskA=@disk.1dd\n", run, 0, "drive A: cannot insert disk.1dd"},
        // Outputs.
        {"shot.bmp", "", run + "--screenshot @shot.bmp", 1, "cannot write"},
        {"shot.png", "", run + "--screenshot @shot.png", 1, "cannot write"},
        {"ram.bin", "", run + "--dump-ram @ram.bin", 1, "cannot write"},
        {"out.wav", "", run + "--wav @out.wav", 1, "cannot start sound into"},
        {"saved.sm7", "", run + "--save-state @saved.sm7", 1, "saved.sm7"},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        std::string settings = c.settings;
        if (const size_t at = settings.find('@'); at != std::string::npos)
            settings.replace(at, 1, dir.path());
        if (!settings.empty()) writeText(dir.file("Kivrel.ini"), settings);
        ASSERT_EQ(::mkfifo(dir.file(c.fifo).c_str(), 0600), 0);
        const Result r = runIn(dir, c.arguments);
        EXPECT_EQ(r.status, c.status) << c.fifo << " " << c.arguments << ": " << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.fifo << ": " << r.output;
        struct stat status {};
        EXPECT_TRUE(::lstat(dir.file(c.fifo).c_str(), &status) == 0 && S_ISFIFO(status.st_mode))
            << c.fifo << " is no longer a FIFO";
    }
}

TEST(HeadlessOddFiles, ASnapshotWhoseDiskBecameAFifoLoadsWithoutIt) {
    test::TempDir dir;
    writeRawDisk(dir.file("disk.1dd"));
    ASSERT_EQ(runIn(dir, "--rom " + kRom + " --frames 1 @disk.1dd --save-state @state.sm7").status,
              0);
    std::filesystem::remove(dir.file("disk.1dd"));
    ASSERT_EQ(::mkfifo(dir.file("disk.1dd").c_str(), 0600), 0);
    const Result r = runIn(dir, "--rom " + kRom + " --frames 1 --load-state @state.sm7");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("drive A: cannot insert disk.1dd"), std::string::npos) << r.output;
}

TEST(HeadlessOddFiles, FailuresAScriptMustSee) {
    struct Case {
        const char* what;
        void (*prepare)(const test::TempDir&);
        std::string arguments;
        const char* message;
    };
    const std::string run = "--rom " + kRom + " --frames 1 ";
    const Case cases[] = {
        {"a disk on the command line that does not exist", [](const test::TempDir&) {},
         run + "@missing.1dd", "drive A: cannot insert missing.1dd"},
        {"a disk on the command line whose path is too long", [](const test::TempDir&) {},
         run + "@" + std::string(4100, 'x') + ".1dd", "ファイルが正しくありません。"},
        {"drive B's disk on the command line fails",
         [](const test::TempDir& d) { writeRawDisk(d.file("a.1dd")); }, run + "@a.1dd @b.1dd",
         "drive B: cannot insert b.1dd"},
        {"a damaged disk sound names its file",
         [](const test::TempDir& d) { writeText(d.file("FDD_RW.WAV"), "RIFF but not a wave"); },
         run + "--wav @out.wav", "FDD_RW.WAV is not a PCM WAVE file"},
        {"a settings file that cannot be written",
         [](const test::TempDir& d) { std::filesystem::create_directory(d.file("Kivrel.ini")); },
         run, "cannot write"},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        c.prepare(dir);
        const Result r = runIn(dir, c.arguments);
        EXPECT_EQ(r.status, 1) << c.what << ": " << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.what << ": " << r.output;
    }
}

} // namespace
} // namespace kivrel
