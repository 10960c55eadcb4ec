// SPDX-License-Identifier: GPL-3.0-or-later
// Whole-machine sound: a Z80 program plays the PSG and the beeper, the mix
// is rendered frame by frame through the WAV sink, and the captured file is
// measured.
#include <gtest/gtest.h>

#include <cmath>

#include "frontend/sound_startup.h"
#include "frontend/wav_file_sink.h"
#include "sound/psg.h"
#include "sound/voice_mixer.h"
#include "sound_test_support.h"
#include "support/test_machine.h"

namespace kivrel {
namespace {

constexpr uint32_t kRate = WavFileSink::kSampleRate;
constexpr size_t kTenthSecond = kRate / 10;

std::span<const int16_t> window(const std::vector<int16_t>& samples, size_t from, size_t to) {
    EXPECT_LT(from, to);
    EXPECT_LE(to, samples.size());
    return std::span<const int16_t>(samples).subspan(from, to - from);
}

TEST(SoundMachine, PsgToneAndBeeperSquareWaveMeasuredFromTheCapture) {
    test::TempDir dir;
    WavFileSink sink(dir.file("capture.wav"));
    test::TestMachine m;
    ASSERT_TRUE(startSound(*m.machine, sink, ProgramFiles::inDirectory(dir.path())));
    m->psg.applySoundVolumes(); // PSG_Volume and BEEP_Volume 12: -7.28 dB
    m.bootProgram(KIVREL_Z80_DIR "/tone_and_beep.bin");

    // The sample where each phase of the program begins: voice commands of a
    // frame are heard from the start of that frame's rendering.
    std::array<size_t, 5> phaseStart{};
    uint8_t phase = 0;
    size_t samples = 0;
    for (int frame = 0; frame < 400 && phase < 4; ++frame) {
        m->runFrame();
        const uint8_t now = m->memory.ram()[0x8000];
        while (phase < now && phase < 4)
            phaseStart[++phase] = samples;
        ASSERT_TRUE(sink.renderMilliseconds(m->timing.frameMilliseconds));
        samples += m->timing.frameMilliseconds * (kRate / 1000);
    }
    ASSERT_EQ(phase, 4);
    stopSound(*m.machine, sink); // closes the file
    ASSERT_FALSE(sink.failed());

    const std::vector<int16_t> capture = test::readPcm16Wav(dir.file("capture.wav"));
    ASSERT_EQ(capture.size(), samples);

    // Phase 1: period 286 is 440 Hz; its voice rate 440 × 22050 / 880 =
    // 11025 plays the 25-sample wave at 441 Hz.
    const auto loud = window(capture, phaseStart[1] + kTenthSecond, phaseStart[2] - kTenthSecond);
    EXPECT_NEAR(test::crossingFrequency(loud, kRate), 441.0, 441.0 * 0.003);

    // Its level: the tone wave around 128, drawn with straight lines between
    // its samples (each segment from a to b has the mean square
    // (a² + ab + b²) / 3), at -7.28 dB.
    double sum = 0;
    for (size_t i = 0; i < Psg::kToneWave.size(); ++i) {
        const double a = (Psg::kToneWave[i] - 128) / 128.0;
        const double b = (Psg::kToneWave[(i + 1) % Psg::kToneWave.size()] - 128) / 128.0;
        sum += (a * a + a * b + b * b) / 3;
    }
    const double waveRms = std::sqrt(sum / Psg::kToneWave.size()) * VoiceMixer::gainForVolume(-728);
    EXPECT_NEAR(test::decibels(test::rms(loud), waveRms), 0.0, 0.1);

    // Phase 2: attenuation 5 is 5 × 156 hundredths of a decibel softer.
    const auto soft = window(capture, phaseStart[2] + kTenthSecond, phaseStart[3] - kTenthSecond);
    EXPECT_NEAR(test::decibels(test::rms(soft), test::rms(loud)), -7.80, 0.1);

    // Phase 3 begins with the PSG silenced and the beeper's first block not
    // yet delivered.
    EXPECT_LT(test::rms(window(capture, phaseStart[3], phaseStart[3] + 768)), 0.001);

    // The beeper square wave, one block behind the program: 4029 cycles per
    // period at 4028000 cycles per second.
    const auto beep = window(capture, phaseStart[3] + 3 * kTenthSecond, phaseStart[4]);
    EXPECT_NEAR(test::crossingFrequency(beep, kRate), 4028000.0 / 4029.0, 10.0);
    // 224 and 32 are ±0.75 of full scale at BEEP_Volume 12.
    const double squareRms = 0.75 * VoiceMixer::gainForVolume(-728);
    const double beepLevel = test::decibels(test::rms(beep), squareRms);
    EXPECT_GT(beepLevel, -1.0);
    EXPECT_LT(beepLevel, 0.3);
}

} // namespace
} // namespace kivrel
