// SPDX-License-Identifier: GPL-3.0-or-later
// Whole-machine pictures: Z80 programs draw with the video ports, the
// machine renders them at the end of each frame, and the picture surface
// is compared pixel by pixel with the baselines in baselines/.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "picture_compare.h"
#include "support/test_machine.h"

namespace kivrel {
namespace {

std::string program(const std::string& name) {
    return std::string(KIVREL_Z80_DIR) + "/" + name + ".bin";
}

// Runs frames until the condition holds after a frame; false after maxFrames.
bool runUntil(test::TestMachine& m, const std::function<bool()>& done, int maxFrames = 200) {
    for (int i = 0; i < maxFrames; ++i) {
        m.runFrame();
        if (done()) return true;
    }
    return false;
}

// Programs that draw one picture and stop, shown with the blinking
// characters in their light phase.
class StillPicture : public testing::TestWithParam<const char*> {};

TEST_P(StillPicture, MatchesBaseline) {
    test::TestMachine m;
    m.bootProgram(program(GetParam()));
    ASSERT_TRUE(m.runUntilHalt());
    ASSERT_TRUE(runUntil(m, [&] { return m->renderer.blinkPhase == 1; }));
    EXPECT_TRUE(test::matchesBaseline(test::surfaceImage(*m.display), GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Programs, StillPicture,
                         testing::Values("text80", "text40_page0", "text40_page1", "graphics640",
                                         "graphics640_mode5", "graphics320", "scroll_cursor"),
                         [](const auto& info) { return std::string(info.param); });

TEST(Pictures, BlinkingCharactersAndCursorInBothPhases) {
    test::TestMachine m;
    m.bootProgram(program("blink"));
    ASSERT_TRUE(m.runUntilHalt());
    const auto cursorShown = [&] { return (m->crtc.cursorMode & Crtc::kCursorVisible) != 0; };
    ASSERT_TRUE(runUntil(m, [&] { return m->renderer.blinkPhase == 1 && cursorShown(); }));
    EXPECT_TRUE(test::matchesBaseline(test::surfaceImage(*m.display), "blink_light"));
    ASSERT_TRUE(runUntil(m, [&] { return m->renderer.blinkPhase == 0 && !cursorShown(); }));
    EXPECT_TRUE(test::matchesBaseline(test::surfaceImage(*m.display), "blink_dark"));
}

TEST(Pictures, SmallerScreenGetsASmallerSurfaceWithBorderAndIndicators) {
    test::TestMachine m;
    m.bootProgram(program("geometry"));
    ASSERT_TRUE(m.runUntilHalt());
    EXPECT_EQ(m.display->surfaceWidth, 360);
    EXPECT_EQ(m.display->surfaceHeight, 232);
    m.display->setIndicator(DisplaySurface::kDriveA, 1);
    m.display->setIndicator(DisplaySurface::kCapsLock, 1);
    EXPECT_TRUE(test::matchesBaseline(test::surfaceImage(*m.display), "geometry"));
}

// kivrel-headless runs the same machine: its PNG screenshot of the whole
// surface is the baseline picture.
TEST(Pictures, HeadlessRunnerScreenshotMatchesTheBaseline) {
    // The frame in the middle of the first light blink phase after the
    // program stopped.
    test::TestMachine m;
    m.bootProgram(program("text80"));
    int frames = 0;
    while (!(m->cpu.state.halted() && m->renderer.blinkPhase == 1) && frames < 300) {
        m.runFrame();
        ++frames;
    }
    frames += 7;
    for (int i = 0; i < 7; ++i)
        m.runFrame();
    ASSERT_EQ(m->renderer.blinkPhase, 1);

    test::TempDir dir;
    const std::string command = std::string(KIVREL_HEADLESS) + " --rom " + program("text80") +
                                " --frames " + std::to_string(frames) + " --screenshot " +
                                dir.file("text80.png");
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    test::RgbImage shot;
    ASSERT_TRUE(test::readPng(dir.file("text80.png"), shot));
    EXPECT_TRUE(test::matchesBaseline(shot, "text80"));
}

// The same program on every host pixel format shows the same colours as
// on the 32-bit surface: the machine's colours are 4-bit intensities, which
// a 5-bit field keeps. (The indicators use host colours a 16-bit surface
// rounds, so they are left out.)
test::RgbImage pictureAtDepth(int bits) {
    test::TestMachine m;
    PixelFormat format;
    EXPECT_TRUE(PixelFormat::forDepth(bits, format));
    m.display->options.dispLed = 0;
    EXPECT_TRUE(m.display->create(format));
    m.bootProgram(program("graphics320"));
    EXPECT_TRUE(m.runUntilHalt());
    EXPECT_TRUE(runUntil(m, [&] { return m->renderer.blinkPhase == 1; }));
    return test::surfaceImage(*m.display);
}

class EveryDepth : public testing::TestWithParam<int> {};

TEST_P(EveryDepth, ShowsTheColoursOfThe32BitSurface) {
    const test::RgbImage expected = pictureAtDepth(32);
    const test::RgbImage actual = pictureAtDepth(GetParam());
    ASSERT_EQ(actual.width, expected.width);
    ASSERT_EQ(actual.height, expected.height);
    EXPECT_TRUE(actual.rgb == expected.rgb);
}

INSTANTIATE_TEST_SUITE_P(Depths, EveryDepth, testing::Values(8, 16, 24),
                         [](const auto& info) { return std::to_string(info.param) + "Bits"; });

} // namespace
} // namespace kivrel
