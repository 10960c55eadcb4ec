// SPDX-License-Identifier: GPL-3.0-or-later
// The WAV file sound device of the headless runner: the machine's mix as
// a 16-bit mono file at 48 kHz.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "foundation/bytes.h"
#include "frontend/wav_file_sink.h"
#include "sound/sound_test_support.h"
#include "sound/voice_mixer.h"
#include "sound/wav_reader.h"
#include "support/test_machine.h"

namespace kivrel {
namespace {

TEST(WavFileSink, WritesTheMixAsSixteenBitMonoAt48kHz) {
    test::TempDir dir;
    VoiceMixer mixer;
    const std::vector<uint8_t> half(64, 192);
    mixer.createVoice(6, VoiceFormat{1, 48000, 8, 1}, half.data(), half.size());
    mixer.playVoice(6);
    WavFileSink sink(dir.file("mix.wav"));
    EXPECT_FALSE(sink.renderMilliseconds(16)); // not open yet
    ASSERT_TRUE(sink.openDevice(mixer));
    EXPECT_TRUE(sink.renderMilliseconds(16));
    EXPECT_TRUE(sink.renderMilliseconds(17));
    sink.closeDevice();
    EXPECT_FALSE(sink.failed());
    EXPECT_EQ(sink.samplesWritten(), 768u + 816u);

    const std::vector<uint8_t> file = test::readBinary(dir.file("mix.wav"));
    ASSERT_EQ(file.size(), WavFileSink::kHeaderSize + 2 * (768 + 816));
    EXPECT_EQ(std::memcmp(file.data(), "RIFF", 4), 0);
    EXPECT_EQ(getU32(&file[4]), file.size() - 8);
    WavSound sound;
    ASSERT_TRUE(parseWav(file, sound));
    EXPECT_EQ(sound.format.sampleRate, 48000u);
    EXPECT_EQ(sound.format.bitsPerSample, 16);
    EXPECT_EQ(sound.format.channels, 1);
    EXPECT_EQ(sound.byteRate, 96000u);
    const auto samples = test::readPcm16Wav(dir.file("mix.wav"));
    EXPECT_TRUE(std::all_of(samples.begin(), samples.end(), [](int16_t s) { return s == 16384; }));
}

TEST(WavFileSink, CannotCreateTheFile) {
    test::TempDir dir;
    VoiceMixer mixer;
    WavFileSink sink(dir.file("no/such/folder/mix.wav"));
    EXPECT_FALSE(sink.openDevice(mixer));
    EXPECT_FALSE(sink.isOpen());
}

} // namespace
} // namespace kivrel
