// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstdlib>

#include "sound_test_support.h"
#include "support/test_machine.h"

namespace kivrel {
namespace {

// kivrel-headless --wav renders the run's sound frame by frame into a file.
TEST(HeadlessWav, RunWritesTheSoundOfEveryFrame) {
    test::TempDir dir;
    const std::string wav = dir.file("run.wav");
    const std::string command =
        std::string("'") + KIVREL_HEADLESS_PATH +
        "' --rom '" KIVREL_Z80_DIR "/tone_and_beep.bin' --frames 30 --wav '" + wav + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::vector<int16_t> samples = test::readPcm16Wav(wav);
    ASSERT_EQ(samples.size(), 10u * (768 + 816 + 816)); // 30 frames of 16, 17, 17 ms at 48 kHz
    // The program's first half second is the 441 Hz PSG tone.
    EXPECT_NEAR(test::crossingFrequency(std::span<const int16_t>(samples).subspan(4800), 48000),
                441.0, 1.5);
}

} // namespace
} // namespace kivrel
