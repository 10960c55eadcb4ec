// SPDX-License-Identifier: GPL-3.0-or-later
// The demonstration disk, booted by the built-in ROM in kivrel-headless
// with keys typed or held at fixed frames: the pictures of the menu and of
// each demonstration's first screen, the tune's notes in the captured
// sound, the game's answer to a key, its best score written to its own
// sector alone, and the disk test on drive B.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "sound/sound_test_support.h"
#include "support/test_machine.h"
#include "video/picture_compare.h"

namespace kivrel {
namespace {

// Fixed addresses of the demo (demo/layout.inc).
constexpr size_t kScreenId = 0xF007;
constexpr size_t kGameState = 0xF010;
constexpr size_t kSnakeDirection = 0xF011;
constexpr size_t kSnakeHeadX = 0xF012;
constexpr size_t kSnakeHeadY = 0xF013;
constexpr size_t kScore = 0xF014;
constexpr size_t kHighScore = 0xF016;
constexpr size_t kSaveStatus = 0xF018;
constexpr size_t kDiskResult = 0xF01C;
// The best score's sector: track 16, sector 1 of a raw image.
constexpr size_t kScoreOffset = 16 * 4096;

std::string quoted(const std::string& text) {
    return "'" + text + "'";
}

std::vector<uint8_t> readFile(const std::string& path) {
    return test::readBinary(path);
}

uint16_t word(const std::vector<uint8_t>& ram, size_t address) {
    return static_cast<uint16_t>(ram[address] | (ram[address + 1] << 8));
}

// A run of kivrel-headless in its own directory (no smcrom.dat: the
// built-in ROM), with a copy of the demo disk in drive A.
class DemoRun {
  public:
    DemoRun() { copy(KIVREL_DEMO_IMAGE, disk()); }
    std::string disk() const { return dir_.file("demo.1dd"); }
    std::string file(const std::string& name) const { return dir_.file(name); }
    void copy(const std::string& from, const std::string& to) const {
        const std::vector<uint8_t> bytes = readFile(from);
        test::writeFile(to, bytes);
    }
    void tool(const std::string& arguments) const {
        const std::string command = quoted(KIVREL_DISK_TOOL) + " " + arguments;
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    // Runs the frames with the options (and drive B when given); false
    // when kivrel-headless fails.
    bool run(int frames, const std::string& options, const std::string& driveB = {}) {
        std::string command = quoted(KIVREL_HEADLESS) + " --dir " + quoted(dir_.path()) +
                              " --frames " + std::to_string(frames) + " --dump-ram " +
                              quoted(file("ram.bin")) + " " + options + " " + quoted(disk());
        if (!driveB.empty()) command += " " + quoted(driveB);
        command += " >" + quoted(file("output.txt")) + " 2>&1";
        if (std::system(command.c_str()) != 0) return false;
        ram = readFile(file("ram.bin"));
        return ram.size() == 65536;
    }

    testing::AssertionResult screenMatches(const std::string& baseline) const {
        test::RgbImage picture;
        if (!test::readPng(file("screen.png"), picture))
            return testing::AssertionFailure() << "no screenshot";
        return test::matchesBaseline(picture, baseline);
    }

    std::vector<uint8_t> ram;

  private:
    test::TempDir dir_;
};

struct ScreenCase {
    const char* name;
    const char* keys;
    int frames;
    uint8_t screenId;
};

// Each picture after the screen has been drawn (the Mandelbrot set half
// way). The menu's title colours cycle and characters blink: the frame
// counts fix their phase.
TEST(DemoDisk, MenuAndFirstScreensMatchTheBaselines) {
    const ScreenCase cases[] = {
        {"menu", "", 60, 0},    {"text", "1", 195, 1}, {"graphics", "2", 300, 2},
        {"sound", "3", 150, 3}, {"game", "4", 100, 4}, {"disk_test", "5", 150, 5},
    };
    for (const ScreenCase& c : cases) {
        SCOPED_TRACE(c.name);
        DemoRun demo;
        const std::string driveB = demo.file("scratch.1dd");
        demo.tool("create " + quoted(driveB));
        std::string options = "--screenshot " + quoted(demo.file("screen.png"));
        if (*c.keys) options += std::string(" --type ") + c.keys;
        ASSERT_TRUE(demo.run(c.frames, options, driveB));
        EXPECT_EQ(demo.ram[kScreenId], c.screenId);
        EXPECT_TRUE(demo.screenMatches(std::string("demo_") + c.name));
    }
}

// A kanji ROM of made-up glyphs: each a frame around its JIS code's bits.
std::vector<uint8_t> madeUpKanjiRom() {
    std::vector<uint8_t> rom(144384);
    for (int row = 0; row < 47; ++row)
        for (int column = 0; column < 96; ++column) {
            const unsigned code = (row + 0x21u) << 8 | (column + 0x20u);
            uint8_t* glyph = &rom[static_cast<size_t>(row) * 3072 + column * 32];
            for (int line = 0; line < 16; ++line) {
                unsigned dots = 0x8001;
                if (line == 0 || line == 15) dots = 0xFFFF;
                if (line >= 3 && line <= 12 && (code >> (line - 3) & 1)) dots |= 0x0FF0;
                glyph[2 * line] = static_cast<uint8_t>(dots >> 8);
                glyph[2 * line + 1] = static_cast<uint8_t>(dots);
            }
        }
    return rom;
}

// The text demonstration's last page reads glyphs through the kanji ROM
// port and draws them into the graphics.
TEST(DemoDisk, KanjiFromAKanjiRom) {
    DemoRun demo;
    test::writeFile(demo.file("kanji.dat"), madeUpKanjiRom());
    ASSERT_TRUE(demo.run(330, "--type '1   ' --kanji " + quoted(demo.file("kanji.dat")) +
                                  " --screenshot " + quoted(demo.file("screen.png"))));
    EXPECT_EQ(demo.ram[kScreenId], 1);
    EXPECT_TRUE(demo.screenMatches("demo_text_kanji"));
}

// ---------------------------------------------------------------- sound

// The level of one frequency in the samples (Goertzel), in full-scale
// units of a sine's amplitude.
double toneLevel(std::span<const int16_t> samples, double frequency, double rate) {
    const double w = 2 * M_PI * frequency / rate;
    const double c = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (const int16_t v : samples) {
        const double s0 = v + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - c * s1 * s2;
    return 2 * std::sqrt(std::max(0.0, power)) / static_cast<double>(samples.size()) / 32768;
}

// The tune's first notes, from its first sound on: the bass changes every
// 0.2 s (C3, G3, C3 ...), the melody holds E5 for 0.4 s, then G5, then E5
// again at 0.6 s; the harmony holds G4. A tone voice sounds 0.23% above its
// nominal pitch (a 25-sample wave at a rounded rate).
TEST(DemoDisk, TheTunesNotesSoundAtTheirTimes) {
    DemoRun demo;
    ASSERT_TRUE(demo.run(150, "--type 3 --wav " + quoted(demo.file("tune.wav"))));
    const std::vector<int16_t> samples = test::readPcm16Wav(demo.file("tune.wav"));
    constexpr double kRate = 48000;
    size_t onset = 0;
    while (onset < samples.size() && std::abs(samples[onset]) < 1500)
        ++onset;
    ASSERT_LT(onset + kRate, samples.size()) << "no tune";

    struct Note {
        const char* name;
        double hz;
    };
    const Note C3{"C3", 130.81}, G3{"G3", 196.0}, G4{"G4", 392.0}, E5{"E5", 659.26},
        G5{"G5", 783.99}, A4{"A4", 440.0}, F5{"F5", 698.46};
    struct Window {
        double from, to; // seconds after the first sound
        std::vector<Note> sounding, silent;
    };
    const Window windows[] = {
        {0.02, 0.18, {C3, G4, E5}, {G3, G5, A4}},
        {0.22, 0.38, {G3, G4, E5}, {C3, G5, F5}},
        {0.42, 0.58, {C3, G4, G5}, {E5, G3, A4}},
        {0.62, 0.78, {G3, G4, E5}, {G5, C3, F5}},
    };
    for (const Window& w : windows) {
        SCOPED_TRACE(w.from);
        const auto part =
            std::span<const int16_t>(samples).subspan(onset + static_cast<size_t>(w.from * kRate),
                                                      static_cast<size_t>((w.to - w.from) * kRate));
        double weakest = 1;
        for (const Note& n : w.sounding) {
            const double level = toneLevel(part, n.hz * 1.00227, kRate);
            EXPECT_GT(level, 0.01) << n.name;
            weakest = std::min(weakest, level);
        }
        for (const Note& n : w.silent)
            EXPECT_LT(toneLevel(part, n.hz * 1.00227, kRate), weakest / 4)
                << n.name << " " << weakest;
    }
}

// B stops the tune and plays four rising notes on the beeper, 0.15 s each:
// C6, E6, G6, C7 (the processor's loops put them within 2% at 4 MHz).
TEST(DemoDisk, TheBeeperJingleRises) {
    DemoRun demo;
    ASSERT_TRUE(demo.run(200, "--type 3 --key B@100+2 --wav " + quoted(demo.file("beep.wav"))));
    const std::vector<int16_t> samples = test::readPcm16Wav(demo.file("beep.wav"));
    constexpr double kRate = 48000;
    // After the tune: a stretch of silence, then the beeper.
    size_t at = static_cast<size_t>(100 / 60.0 * kRate);
    size_t quiet = 0;
    for (; at < samples.size() && quiet < 960; ++at)
        quiet = std::abs(samples[at]) < 1500 ? quiet + 1 : 0;
    while (at < samples.size() && std::abs(samples[at]) < 1500)
        ++at;
    ASSERT_LT(at + static_cast<size_t>(0.6 * kRate), samples.size()) << "no jingle";
    const double notes[] = {1046.5, 1318.5, 1568.0, 2093.0};
    for (int n = 0; n < 4; ++n) {
        SCOPED_TRACE(notes[n]);
        const auto part = std::span<const int16_t>(samples).subspan(
            at + static_cast<size_t>((0.03 + 0.15 * n) * kRate), static_cast<size_t>(0.09 * kRate));
        const double level = toneLevel(part, notes[n] * 1.01, kRate);
        for (int other = 0; other < 4; ++other) {
            if (other == n) continue;
            EXPECT_GT(level, 3 * toneLevel(part, notes[other] * 1.01, kRate)) << other;
        }
    }
}

// ---------------------------------------------------------------- the game

TEST(DemoDisk, TheSnakeTurnsAtAKey) {
    struct Case {
        const char* key;
        uint8_t direction;
        int dx, dy;
    };
    // RETURN starts at frame 100; the snake starts at column 6 moving right,
    // a step every 7 frames.
    const Case cases[] = {{"", 0, 1, 0}, {"UP", 3, 0, -1}, {"DOWN", 1, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(*c.key ? c.key : "no key");
        DemoRun demo;
        std::string options = "--type 4 --key RETURN@100+2";
        if (*c.key) options += std::string(" --key ") + c.key + "@110+2";
        ASSERT_TRUE(demo.run(150, options));
        EXPECT_EQ(demo.ram[kGameState], 1);
        EXPECT_EQ(demo.ram[kSnakeDirection], c.direction);
        const int x = demo.ram[kSnakeHeadX], y = demo.ram[kSnakeHeadY];
        if (c.dx != 0) {
            EXPECT_GT(x, 6);
            EXPECT_EQ(y, 12);
        } else {
            EXPECT_EQ(x, 6 + 1); // one step right before the turn
            EXPECT_NE(y, 12);
            EXPECT_EQ(y < 12, c.dy < 0);
        }
    }
}

// The snake eats the heart ahead (10 points) and runs into the wall; the
// new best score goes to track 16, sector 1 and nowhere else. On a
// write-protected disk nothing is written.
TEST(DemoDisk, TheBestScoreIsWrittenToItsOwnSector) {
    DemoRun demo;
    const std::vector<uint8_t> before = readFile(demo.disk());
    ASSERT_TRUE(demo.run(400, "--type 4 --key RETURN@100+2"));
    EXPECT_EQ(demo.ram[kGameState], 2);
    EXPECT_EQ(word(demo.ram, kScore), 10);
    EXPECT_EQ(word(demo.ram, kHighScore), 10);
    EXPECT_EQ(demo.ram[kSaveStatus], 1);
    const std::vector<uint8_t> after = readFile(demo.disk());
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i)
        if (i < kScoreOffset || i >= kScoreOffset + 256) {
            ASSERT_EQ(after[i], before[i]) << i;
        }
    EXPECT_EQ(std::string(after.begin() + kScoreOffset, after.begin() + kScoreOffset + 8),
              "KIVRELHI");
    EXPECT_EQ(after[kScoreOffset + 8], 10);
    EXPECT_EQ(after[kScoreOffset + 9], 0);

    // The next boot shows it as the best.
    ASSERT_TRUE(demo.run(100, "--type 4"));
    EXPECT_EQ(word(demo.ram, kHighScore), 10);

    DemoRun protectedDisk;
    protectedDisk.tool("create " + quoted(protectedDisk.disk()) + " --type header --force");
    protectedDisk.tool("boot " + quoted(protectedDisk.disk()) + " " + quoted(KIVREL_DEMO_PROGRAM));
    protectedDisk.tool("protect " + quoted(protectedDisk.disk()) + " on");
    const std::vector<uint8_t> original = readFile(protectedDisk.disk());
    ASSERT_TRUE(protectedDisk.run(400, "--type 4 --key RETURN@100+2"));
    EXPECT_EQ(word(protectedDisk.ram, kHighScore), 10);
    EXPECT_EQ(protectedDisk.ram[kSaveStatus], 2);
    EXPECT_EQ(readFile(protectedDisk.disk()), original);
}

// ---------------------------------------------------------------- disk test

// A header image of 41 tracks whose last track, 40, holds distinct bytes
// and a sector 9 of 512 bytes. The ROM reads such a sector's first 256
// bytes and drops the rest, but writing 256 bytes into it ends in lost data:
// the test pattern is then in sectors 1-8 alone.
std::vector<uint8_t> imageWithALongSector(DemoRun& run, const std::string& path) {
    run.tool("create " + quoted(path) + " --type header --tracks 41");
    std::vector<uint8_t> image = readFile(path);
    const auto u32 = [&](size_t at) {
        return static_cast<size_t>(image[at] | image[at + 1] << 8 | image[at + 2] << 16 |
                                   image[at + 3] << 24);
    };
    size_t record = u32(32 + 4 * 40);
    for (int i = 0; i < 16; ++i) {
        const size_t length = image[record + 14] | image[record + 15] << 8;
        for (size_t k = 0; k < length; ++k)
            image[record + 16 + k] = static_cast<uint8_t>(k * 7 + i * 31);
        if (image[record + 2] == 9) {
            image[record + 3] = 2; // 512 bytes
            image[record + 15] = 2;
            image.insert(image.begin() + static_cast<ptrdiff_t>(record + 16 + length), length,
                         0x5A);
        }
        record += 16 + (image[record + 14] | image[record + 15] << 8);
    }
    const size_t size = image.size();
    for (int b = 0; b < 4; ++b)
        image[28 + b] = static_cast<uint8_t>(size >> (8 * b));
    test::writeFile(path, image);
    return image;
}

TEST(DemoDisk, TheDiskTestWritesAndPutsBackTrack40OfDriveB) {
    DemoRun demo;
    const std::string driveB = demo.file("b.1dd");
    std::vector<uint8_t> contents(286720);
    for (size_t i = 0; i < contents.size(); ++i)
        contents[i] = static_cast<uint8_t>(i * 13 + i / 4096);
    test::writeFile(driveB, contents);
    ASSERT_TRUE(demo.run(150, "--type 5", driveB));
    EXPECT_EQ(demo.ram[kDiskResult], 1);
    EXPECT_EQ(readFile(driveB), contents);

    DemoRun empty;
    ASSERT_TRUE(empty.run(150, "--type 5"));
    EXPECT_EQ(empty.ram[kDiskResult], 3);

    DemoRun readOnly;
    const std::string protectedB = readOnly.file("p.d88");
    readOnly.tool("create " + quoted(protectedB) + " --type header --protect");
    const std::vector<uint8_t> original = readFile(protectedB);
    ASSERT_TRUE(readOnly.run(150, "--type 5", protectedB));
    EXPECT_EQ(readOnly.ram[kDiskResult], 2);
    EXPECT_EQ(readFile(protectedB), original);

    // The write fails half way: the old contents go back all the same.
    DemoRun halfWritten;
    const std::string longB = halfWritten.file("long.d88");
    const std::vector<uint8_t> before = imageWithALongSector(halfWritten, longB);
    ASSERT_TRUE(halfWritten.run(150, "--type 5", longB));
    EXPECT_EQ(halfWritten.ram[kDiskResult], 2);
    EXPECT_EQ(readFile(longB), before);
}

} // namespace
} // namespace kivrel
