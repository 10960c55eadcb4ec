// SPDX-License-Identifier: GPL-3.0-or-later
// The programming guide's example programs (doc/examples), run the way
// doc/programming.md tells: assembled by the build, written onto a boot
// disk with "kivrel-disk create" and "kivrel-disk boot", and run by
// kivrel-headless on the built-in ROM with keys held at fixed frames. Each
// run has a directory of its own, so no smcrom.dat and no Kivrel.ini of an
// earlier run is found.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "sound/sound_test_support.h"
#include "support/test_machine.h"
#include "video/picture_compare.h"

namespace kivrel {
namespace {

std::string quoted(const std::string& text) {
    return "'" + text + "'";
}

class ExampleRun {
  public:
    // The example's boot disk: a new raw 70-track image with the program
    // loaded at 4000.
    ExampleRun(const std::string& example, const std::string& title) : example_(example) {
        const std::string program = std::string(KIVREL_EXAMPLES_DIR) + "/" + example + ".bin";
        tool("create " + quoted(disk()));
        tool("boot " + quoted(disk()) + " " + quoted(program) + " --title " + quoted(title));
    }

    std::string file(const std::string& name) const { return dir_.file(name); }
    std::string disk() const { return file(example_ + ".1dd"); }

    // Runs the disk in drive A for the frames with the options; the RAM
    // is read afterwards.
    testing::AssertionResult run(int frames, const std::string& options = {}) {
        const test::CommandResult result =
            test::runCommand(quoted(KIVREL_HEADLESS) + " --dir " + quoted(dir_.path()) +
                             " --frames " + std::to_string(frames) + " --dump-ram " +
                             quoted(file("ram.bin")) + " " + options + " " + quoted(disk()));
        if (result.status != 0)
            return testing::AssertionFailure() << "kivrel-headless: " << result.output;
        if (!result.output.empty())
            return testing::AssertionFailure() << "unexpected output: " << result.output;
        ram = test::readBinary(file("ram.bin"));
        if (ram.size() != 65536) return testing::AssertionFailure() << "no RAM dump";
        return testing::AssertionSuccess();
    }

    testing::AssertionResult screenMatches(const std::string& baseline) const {
        test::RgbImage picture;
        if (!test::readPng(file("screen.png"), picture))
            return testing::AssertionFailure() << "no screenshot";
        return test::matchesBaseline(picture, baseline);
    }

    uint16_t word(size_t address) const {
        return static_cast<uint16_t>(ram[address] | (ram[address + 1] << 8));
    }

    std::vector<uint8_t> ram;

  private:
    void tool(const std::string& arguments) const {
        const test::CommandResult result =
            test::runCommand(quoted(KIVREL_DISK_TOOL) + " " + arguments);
        ASSERT_EQ(result.status, 0) << arguments << ": " << result.output;
    }

    std::string example_;
    test::TempDir dir_;
};

// hello.asm: the text and the box, the key's code (K at frame 100) and the
// ROM's monitor after the program returned; the PSG's 440 Hz for half a
// second before the program waits for the key.
TEST(GuideExamples, HelloShowsItsScreenPlaysItsToneAndReadsAKey) {
    ExampleRun hello("hello", "Hello");
    ASSERT_TRUE(hello.run(200, "--key K@100+3 --screenshot " + quoted(hello.file("screen.png")) +
                                   " --wav " + quoted(hello.file("hello.wav"))));
    EXPECT_EQ(hello.ram[0xF000], 'k');
    EXPECT_TRUE(hello.screenMatches("hello"));

    const std::vector<int16_t> samples = test::readPcm16Wav(hello.file("hello.wav"));
    constexpr uint32_t kRate = 48000;
    size_t onset = 0;
    while (onset < samples.size() && std::abs(samples[onset]) < 1500)
        ++onset;
    ASSERT_LT(onset + kRate, samples.size()) << "no tone";
    const std::span<const int16_t> all(samples);
    EXPECT_NEAR(test::crossingFrequency(all.subspan(onset, kRate / 4), kRate), 440, 3);
    // Silent again from 0.6 s after the tone began.
    EXPECT_LT(test::rms(all.subspan(onset + kRate * 6 / 10, kRate / 4)), 0.001);
}

struct KeyCase {
    const char* name;
    std::string options;
    std::vector<uint8_t> log; // code, status; code, status; ...
};

// keys.asm: each code with the status it came with, in both layouts, with
// the locks, with F1 programmed by the example and its repeat settings.
TEST(GuideExamples, KeysLogsCodesAndStatus) {
    const KeyCase cases[] = {
        {"letter, SHIFT", "--key A@40+2 --key LSHIFT@50+6 --key A@52+2", {0x61, 0x05, 0x41, 0x45}},
        {"CTRL is the host's Tab key in the SMC layout",
         "--key TAB@40+6 --key A@42+2",
         {0x01, 0x85}},
        {"CTRL in the Windows layout",
         "--layout windows --key LCONTROL@40+6 --key A@42+2",
         {0x01, 0x85}},
        {"F1 as the example set it",
         "--key F1@40+2 --key LSHIFT@50+6 --key F1@52+2 --key TAB@60+6 --key F1@62+2",
         {0xF1, 0x05, 0xF2, 0x45, 0xF3, 0x85}},
        {"HELP keeps its code", "--key RCONTROL@40+2 --key CONVERT@50+2", {0x1D, 0x05, 0x1D, 0x05}},
        {"kana, SMC layout",
         "--kana --key A@40+2 --key LSHIFT@50+6 --key C@52+2",
         {0xBB, 0x05, 0xAF, 0x45}},
        {"kana, Windows layout", "--layout windows --kana --key A@40+2", {0xC1, 0x05}},
        {"romaji", "--kana --romaji --key K@40+2 --key A@50+2", {0xB6, 0x05}},
        {"CAPS", "--caps --key A@40+2 --key LSHIFT@50+6 --key A@52+2", {0x41, 0x05, 0x61, 0x45}},
        {"editing keys",
         "--key UP@40+2 --key RETURN@50+2 --key BACK@60+2 --key ESCAPE@70+2",
         {0x17, 0x05, 0x0D, 0x05, 0x08, 0x05, 0x1B, 0x05}},
        // Pressed at frame 40: repeats at 70 (30 frames), then every 6
        // frames; the last one comes in the frame the key is let go.
        {"repeat",
         "--key A@40+60",
         {0x61, 0x05, 0x61, 0x05, 0x61, 0x05, 0x61, 0x05, 0x61, 0x05, 0x61, 0x05, 0x61, 0x01}},
        {"typed text", "--type 'aｱ'", {0x61, 0x01, 0xB1, 0x01}},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        ExampleRun keys("keys", "Key codes");
        ASSERT_TRUE(keys.run(120, c.options));
        const std::vector<uint8_t> log(keys.ram.begin() + 0xF001,
                                       keys.ram.begin() + 0xF001 + 2 * keys.ram[0xF000]);
        EXPECT_EQ(log, c.log);
    }
}

// sector.asm: the pattern reaches track 20, sector 5 of the image and
// nothing else; the slow read ends with lost data after one byte.
TEST(GuideExamples, SectorWritesReadsAndLosesDataWhenTooSlow) {
    ExampleRun sector("sector", "Sector I/O");
    const std::vector<uint8_t> before = test::readBinary(sector.disk());
    ASSERT_TRUE(sector.run(60));
    EXPECT_EQ(sector.ram[0xF000], 0x00) << "write status";
    EXPECT_EQ(sector.ram[0xF001], 0x00) << "read status";
    EXPECT_EQ(sector.ram[0xF002], 1) << "read back as written";
    EXPECT_EQ(sector.ram[0xF003], 0x06) << "lost data, data request";
    EXPECT_EQ(sector.word(0xF004), 1) << "bytes the slow read moved";

    std::vector<uint8_t> expected = before;
    constexpr size_t kOffset = 20 * 4096 + 4 * 256;
    for (size_t i = 0; i < 256; ++i)
        expected[kOffset + i] = static_cast<uint8_t>(3 * i);
    EXPECT_TRUE(test::readBinary(sector.disk()) == expected);
}

// graphics.asm: the bars, the attributes, the pattern and the blue border;
// the rightmost bar is orange, changed at the handler's 50th frame.
TEST(GuideExamples, GraphicsShowsItsPictureAndCountsFrames) {
    ExampleRun graphics("graphics", "Graphics");
    ASSERT_TRUE(graphics.run(120, "--screenshot " + quoted(graphics.file("screen.png"))));
    EXPECT_TRUE(graphics.screenMatches("graphics"));
    EXPECT_GT(graphics.word(0xF000), 50);
    EXPECT_LT(graphics.word(0xF000), 120);
}

} // namespace
} // namespace kivrel
