// SPDX-License-Identifier: GPL-3.0-or-later
// The monitor's sounds, heard through kivrel-headless --wav with the
// built-in ROM: the PSG tone of T and the beeper's beep of Z.
#include <gtest/gtest.h>

#include <cstdlib>

#include "sound/sound_test_support.h"
#include "support/test_machine.h"

namespace kivrel {
namespace {

TEST(RomSound, ToneAndBeepAreHeard) {
    test::TempDir dir;
    const std::string wav = dir.file("run.wav");
    // The prompt is up by frame 20; T plays 440 Hz for 60 frames, then Z beeps.
    const std::string command = std::string("'") + KIVREL_HEADLESS + "' --dir '" + dir.path() +
                                "' --frames 100 --type \"$(printf 't\\rz\\r')\" --wav '" + wav +
                                "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::vector<int16_t> samples = test::readPcm16Wav(wav);
    const std::span<const int16_t> all(samples);
    ASSERT_GT(samples.size(), 70000u);
    EXPECT_NEAR(test::crossingFrequency(all.subspan(30000, 24000), 48000), 440.0, 3.0);
    size_t beepStart = 66000;
    while (beepStart < samples.size() && std::abs(samples[beepStart]) < 2000)
        ++beepStart;
    ASSERT_LT(beepStart + 4000, samples.size());
    EXPECT_NEAR(test::crossingFrequency(all.subspan(beepStart, 4000), 48000), 1180.0, 60.0);
}

} // namespace
} // namespace kivrel
