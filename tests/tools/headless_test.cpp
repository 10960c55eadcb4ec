// SPDX-License-Identifier: GPL-3.0-or-later
// kivrel-headless as users run it: options, screenshots in every variant,
// the RAM dump, and the exit status and messages of failures.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "foundation/bytes.h"
#include "support/test_machine.h"

namespace kivrel {
namespace {

using Result = test::CommandResult;

Result run(const std::string& arguments) {
    return test::runCommand(std::string(KIVREL_HEADLESS) + " " + arguments);
}

const std::string kRom = std::string(KIVREL_Z80_DIR) + "/screen.bin";

std::vector<uint8_t> readFile(const std::string& path) {
    return test::readBinary(path);
}

TEST(Headless, BitmapScreenshotsInEveryVariant) {
    struct Case {
        const char* options;
        uint32_t width, height;
        uint16_t bits;
    };
    const Case cases[] = {
        {"", 680, 440, 24},
        {"--real-size", 340, 220, 24},
        {"--no-border", 640, 400, 24},
        {"--no-border --real-size", 320, 200, 24},
        {"--depth 8", 680, 440, 8},
        {"--depth 16 --real-size", 340, 220, 24},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        const std::string shot = dir.file("shot.bmp");
        const Result r =
            run("--rom " + kRom + " --frames 3 --screenshot " + shot + " " + c.options);
        ASSERT_EQ(r.status, 0) << c.options << ": " << r.output;
        const std::vector<uint8_t> file = readFile(shot);
        ASSERT_GE(file.size(), 54u);
        EXPECT_EQ(getU32(&file[18]), c.width) << c.options;
        EXPECT_EQ(getU32(&file[22]), c.height) << c.options;
        EXPECT_EQ(getU16(&file[28]), c.bits) << c.options;
        EXPECT_EQ(file.size(), getU32(&file[2]));
        // The top-left pixel (stored last-row first): the green border or
        // graphics colour 5.
        const size_t top =
            getU32(&file[10]) + static_cast<size_t>(c.height - 1) * c.width * (c.bits / 8);
        if (c.bits == 24) {
            const bool border = std::string(c.options).find("--no-border") == std::string::npos;
            EXPECT_EQ(file[top + 1], border ? 0xF0 : 0x00) << c.options; // green
            EXPECT_EQ(file[top + 2], border ? 0x00 : 0xF0) << c.options; // red (magenta: colour 5)
        } else {
            EXPECT_EQ(file[top], 0x62); // the border's palette entry
        }
    }
}

TEST(Headless, PngScreenshotAndRamDump) {
    test::TempDir dir;
    const Result r = run("--rom " + kRom + " --frames 10 --speed 0 --screenshot " +
                         dir.file("shot.PNG") + " --dump-ram " + dir.file("ram.bin"));
    ASSERT_EQ(r.status, 0) << r.output;
    const std::vector<uint8_t> png = readFile(dir.file("shot.PNG"));
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(png[1], 'P');
    EXPECT_EQ((png[16] << 24) | (png[17] << 16) | (png[18] << 8) | png[19], 680);
    EXPECT_EQ((png[20] << 24) | (png[21] << 16) | (png[22] << 8) | png[23], 440);
    const std::vector<uint8_t> ram = readFile(dir.file("ram.bin"));
    ASSERT_EQ(ram.size(), 65536u);
    EXPECT_EQ(ram[0x9000], 0x5A);
}

// Runs are reproducible: the runner's clock stands still, so the same
// arguments give the same picture, RAM and sound, and --seed chooses R.
TEST(Headless, SameArgumentsGiveTheSameFilesAndTheSeedChoosesR) {
    const std::string program = std::string(KIVREL_Z80_DIR) + "/read_r.bin";
    struct Output {
        std::vector<uint8_t> shot, ram, wav;
    };
    auto runOnce = [&](const std::string& seed) {
        test::TempDir dir;
        const Result r = run("--rom " + program + " --frames 12" + seed + " --screenshot " +
                             dir.file("shot.png") + " --dump-ram " + dir.file("ram.bin") +
                             " --wav " + dir.file("sound.wav"));
        EXPECT_EQ(r.status, 0) << r.output;
        return Output{readFile(dir.file("shot.png")), readFile(dir.file("ram.bin")),
                      readFile(dir.file("sound.wav"))};
    };
    const Output first = runOnce("");
    const Output again = runOnce("");
    const Output seeded = runOnce(" --seed 1");
    ASSERT_EQ(first.ram.size(), 65536u);
    ASSERT_EQ(seeded.ram.size(), 65536u);
    EXPECT_FALSE(first.shot.empty());
    EXPECT_GT(first.wav.size(), 44u);
    EXPECT_EQ(first.shot, again.shot);
    EXPECT_EQ(first.ram, again.ram);
    EXPECT_EQ(first.wav, again.wav);
    // R counts on between the two reads.
    EXPECT_NE(first.ram[0x9000], first.ram[0x9001]);
    // Seed 0 starts R at 38, the generator's first number; DI, LD SP and the
    // two opcode bytes of LD A,R count four before the read. Seed 1 starts at 41.
    EXPECT_EQ(first.ram[0x9000], 38 + 4);
    EXPECT_NE(first.ram[0x9000], seeded.ram[0x9000]);
    EXPECT_NE(first.shot, seeded.shot);
    EXPECT_NE(first.wav, seeded.wav);
}

TEST(Headless, HelpListsTheOptions) {
    const Result r = run("--help");
    EXPECT_EQ(r.status, 0);
    for (const char* option :
         {"--rom", "--kanji", "--frames", "--speed", "--seed", "--screenshot", "--real-size",
          "--no-border", "--depth", "--dump-ram", "--type", "--key", "--trace"})
        EXPECT_NE(r.output.find(option), std::string::npos) << option;
}

TEST(Headless, FailuresExitNonZeroWithAMessage) {
    test::TempDir dir;
    struct Case {
        std::string arguments;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {"--rom " + dir.file("missing.dat"), 1,
         "Kivrel エラー: Shadow ROM イメージが見つかりません。"},
        {"--rom " + kRom + " --depth 12", 2, "--depth must be 8, 16, 24 or 32"},
        {"--rom " + kRom + " --screenshot shot.gif", 2,
         "--screenshot needs a .bmp or .png file name"},
        {"--rom " + kRom + " --screenshot", 2, "--screenshot needs a value"},
        {"--rom " + kRom + " --frames x", 2, "--frames needs a number"},
        {"--rom " + kRom + " --speed 7", 2, "--speed must be"},
        {"--rom " + kRom + " --seed -1", 2, "--seed needs a number"},
        {"--rom " + kRom + " --colour", 2, "unknown option --colour"},
        {"--rom " + kRom + " --frames 1 --screenshot " + dir.file("no/such/dir/shot.bmp"), 1,
         "cannot write"},
    };
    for (const auto& c : cases) {
        const Result r = run(c.arguments);
        EXPECT_EQ(r.status, c.status) << c.arguments << ": " << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.arguments << ": " << r.output;
    }
}

} // namespace
} // namespace kivrel
