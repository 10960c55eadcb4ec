// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <thread>

#include "sound/psg.h"
#include "sound/voice_mixer.h"
#include "sound_test_support.h"

namespace kivrel {
namespace {

constexpr uint32_t kRate = SoundVoices::kOutputRate;

VoiceFormat format8(uint32_t rate) {
    return VoiceFormat{1, rate, 8, 1};
}

std::vector<int16_t> render(VoiceMixer& mixer, size_t count) {
    std::vector<int16_t> out(count);
    mixer.renderSamples(out.data(), count);
    return out;
}

// A voice holding one repeated 8-bit value.
void createConstant(VoiceMixer& mixer, int voice, uint8_t value, size_t frames,
                    uint32_t rate = kRate) {
    const std::vector<uint8_t> data(frames, value);
    ASSERT_TRUE(mixer.createVoice(voice, format8(rate), data.data(), data.size()));
}

TEST(VoiceMixer, RateForToneFrequency) {
    const std::array<std::pair<uint32_t, uint32_t>, 7> table{{{0, 0},
                                                              {1, 100},
                                                              {200, 5011},
                                                              {880, 22050},
                                                              {3990, 99976},
                                                              {4000, 100000},
                                                              {5000, 100000}}};
    for (auto [frequency, rate] : table)
        EXPECT_EQ(VoiceMixer::rateForFrequency(frequency), rate) << frequency;
}

TEST(VoiceMixer, ToneVoicesSoundAtTheirFrequency) {
    // The 25-sample tone wave at f × 22050 / 880 samples per second sounds
    // at rate / 25 Hz; frequency 0 keeps the buffer's 22050, 882 Hz.
    const std::array<std::pair<uint32_t, double>, 4> table{
        {{440, 441.0}, {123, 123.3}, {0, 882.0}, {5000, 4000.0}}};
    for (auto [frequency, pitch] : table) {
        VoiceMixer mixer;
        ASSERT_TRUE(mixer.createVoice(0, VoiceFormat::common(), Psg::kToneWave.data(),
                                      Psg::kToneWave.size()));
        mixer.setVoiceRate(0, frequency);
        mixer.playVoice(0);
        const auto out = render(mixer, kRate);
        EXPECT_NEAR(test::crossingFrequency(out, kRate), pitch, pitch * 0.002) << frequency;
    }
}

TEST(VoiceMixer, InterpolatesLinearlyBetweenSamples) {
    VoiceMixer mixer;
    const std::array<uint8_t, 2> data{128, 192}; // 0 and 0.5
    ASSERT_TRUE(mixer.createVoice(0, format8(kRate / 2), data.data(), data.size()));
    mixer.playVoice(0);
    const auto out = render(mixer, 6);
    const std::array<double, 6> expected{0, 0.25, 0.5, 0.25, 0, 0.25}; // a loop wraps to its start
    for (size_t i = 0; i < out.size(); ++i)
        EXPECT_NEAR(out[i], expected[i] * 32767, 1.0) << i;
}

TEST(VoiceMixer, VolumeIsInHundredthsOfADecibel) {
    const std::array<std::pair<int32_t, double>, 6> table{
        {{0, 1.0}, {-600, 0.501187}, {-2000, 0.1}, {-10000, 0.0}, {500, 1.0}, {-20000, 0.0}}};
    for (auto [volume, gain] : table) {
        VoiceMixer mixer;
        createConstant(mixer, 0, 192, 64);
        mixer.setVoiceVolume(0, volume);
        mixer.playVoice(0);
        const auto out = render(mixer, 100);
        EXPECT_NEAR(out[50], 0.5 * gain * 32767, 1.0) << volume;
        EXPECT_EQ(mixer.voiceVolume(0), std::clamp(volume, -10000, 0));
    }
}

TEST(VoiceMixer, SeekSoundPlaysOnceAndIsNotRestartedWhilePlaying) {
    VoiceMixer mixer;
    createConstant(mixer, 5, 192, 100);
    ASSERT_TRUE(mixer.playVoice(5));
    EXPECT_FALSE(mixer.voiceLooping(5));
    auto sounding = [](const std::vector<int16_t>& out) {
        return std::count_if(out.begin(), out.end(), [](int16_t s) { return s != 0; });
    };
    const auto first = render(mixer, 60);
    mixer.playVoice(5); // still playing: goes on where it is
    const auto second = render(mixer, 100);
    EXPECT_EQ(sounding(first) + sounding(second), 100);
    EXPECT_FALSE(mixer.voicePlaying(5));
    // Finished, it is rewound and plays whole again.
    mixer.playVoice(5);
    EXPECT_EQ(sounding(render(mixer, 200)), 100);
}

TEST(VoiceMixer, ReadWriteSoundLoopsAndBeeperFollowsBeepLooping) {
    VoiceMixer mixer;
    createConstant(mixer, 6, 192, 100);
    mixer.playVoice(6);
    const auto out = render(mixer, 1000);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int16_t s) { return s > 16000; }));
    EXPECT_TRUE(mixer.voicePlaying(6));

    for (bool looping : {false, true}) {
        createConstant(mixer, 4, 128, 2205, 22050);
        mixer.setBeepLooping(looping);
        mixer.playVoice(4);
        EXPECT_EQ(mixer.voiceLooping(4), looping);
        render(mixer, 5000); // longer than the 100 ms block
        EXPECT_EQ(mixer.voicePlaying(4), looping);
    }
}

TEST(VoiceMixer, StopRewindsPauseDoesNotAndNothingStartsWhilePaused) {
    VoiceMixer mixer;
    std::vector<uint8_t> ramp(200);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<uint8_t>(i + 28);
    ASSERT_TRUE(mixer.createVoice(0, format8(kRate), ramp.data(), ramp.size()));
    auto level = [](uint8_t sample) { return (sample - 128) / 128.0 * 32767; };

    mixer.playVoice(0);
    render(mixer, 10);
    mixer.pauseVoices();
    EXPECT_FALSE(mixer.voicePlaying(0));
    EXPECT_FALSE(mixer.soundOn());
    EXPECT_TRUE(mixer.playVoice(0)); // refused quietly while sound is off
    EXPECT_FALSE(mixer.voicePlaying(0));
    EXPECT_TRUE(mixer.stopVoice(0)); // not playing: keeps its position
    mixer.resumeVoices(0x01);
    EXPECT_TRUE(mixer.voicePlaying(0));
    EXPECT_NEAR(render(mixer, 1)[0], level(ramp[10]), 1.0);

    mixer.stopVoice(0);
    EXPECT_FALSE(mixer.voicePlaying(0));
    mixer.playVoice(0);
    EXPECT_NEAR(render(mixer, 1)[0], level(ramp[0]), 1.0);
}

TEST(VoiceMixer, ResumePlaysOnlyTheMaskedVoices) {
    VoiceMixer mixer;
    for (int v = 0; v < SoundVoices::kVoiceCount; ++v)
        createConstant(mixer, v, 140, 50);
    mixer.pauseVoices();
    mixer.resumeVoices(0x81);
    for (int v = 0; v < SoundVoices::kVoiceCount; ++v)
        EXPECT_EQ(mixer.voicePlaying(v), v == 0 || v == 7) << v;
}

TEST(VoiceMixer, AbsentVoicesRefuseEveryOperation) {
    VoiceMixer mixer;
    const uint8_t byte = 128;
    for (int v : {-1, 0, 5, 7, 8}) {
        EXPECT_FALSE(mixer.setVoiceRate(v, 440)) << v;
        EXPECT_FALSE(mixer.setVoiceVolume(v, 0)) << v;
        EXPECT_FALSE(mixer.playVoice(v)) << v;
        EXPECT_FALSE(mixer.stopVoice(v)) << v;
        EXPECT_FALSE(mixer.writeVoice(v, &byte, 1)) << v;
        EXPECT_FALSE(mixer.voicePlaying(v)) << v;
        EXPECT_FALSE(mixer.voicePresent(v)) << v;
    }
    EXPECT_FALSE(mixer.replaceVoice(8, &byte, 1));
    const auto out = render(mixer, 300);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int16_t s) { return s == 0; }));
}

TEST(VoiceMixer, CreationRejectsFormatsAndSizesItCannotPlay) {
    struct Case {
        const char* name;
        VoiceFormat format;
        size_t bytes;
        bool ok;
    };
    const std::array<Case, 10> table{{
        {"Mono8", {1, 22050, 8, 1}, 100, true},
        {"Stereo16", {2, 44100, 16, 4}, 400, true},
        {"NoChannels", {0, 22050, 8, 0}, 100, false},
        {"ThreeChannels", {3, 22050, 8, 3}, 300, false},
        {"TwentyFourBits", {1, 22050, 24, 3}, 300, false},
        {"WrongBlockAlignment", {2, 22050, 16, 2}, 400, false},
        {"RateTooLow", {1, 50, 8, 1}, 100, false},
        {"RateTooHigh", {1, 300000, 8, 1}, 100, false},
        {"Empty", {1, 22050, 8, 1}, 0, false},
        {"LessThanOneFrame", {2, 22050, 16, 4}, 3, false},
    }};
    const std::vector<uint8_t> data(400, 128);
    for (const Case& c : table) {
        VoiceMixer mixer;
        createConstant(mixer, 5, 128, 10); // an old voice is replaced either way
        EXPECT_EQ(mixer.createVoice(5, c.format, data.data(), c.bytes), c.ok) << c.name;
        EXPECT_EQ(mixer.voicePresent(5), c.ok) << c.name;
    }
}

TEST(VoiceMixer, StereoSixteenBitVoicesAreMixedToMono) {
    VoiceMixer mixer;
    // Left +0.5, right 0: the mono sample is 0.25.
    const std::array<uint8_t, 8> frames{0x00, 0x40, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00};
    ASSERT_TRUE(mixer.createVoice(6, VoiceFormat{2, kRate, 16, 4}, frames.data(), frames.size()));
    EXPECT_EQ(mixer.voiceFrames(6), 2u);
    mixer.playVoice(6);
    EXPECT_NEAR(render(mixer, 1)[0], 0.25 * 32767, 1.0);
}

TEST(VoiceMixer, WritesFillFromTheStartAndNeverPastTheEnd) {
    VoiceMixer mixer;
    createConstant(mixer, 4, 128, 2205, 22050);
    const std::vector<uint8_t> loud(3000, 192);
    ASSERT_TRUE(mixer.writeVoice(4, loud.data(), 10));
    mixer.setBeepLooping(false);
    mixer.playVoice(4);
    // 22050 samples per second played at 48000: source sample 10 is reached
    // after about 21.8 output samples.
    const auto out = render(mixer, 30);
    EXPECT_GT(out[0], 16000);
    EXPECT_EQ(out[29], 0);
    EXPECT_TRUE(mixer.writeVoice(4, loud.data(), loud.size())); // longer than the buffer
    EXPECT_EQ(mixer.voiceFrames(4), 2205u);
}

TEST(VoiceMixer, ReplacedVoiceStartsFreshInTheCommonFormat) {
    VoiceMixer mixer;
    createConstant(mixer, 3, 200, 25);
    mixer.setVoiceRate(3, 440);
    mixer.setVoiceVolume(3, -500);
    mixer.playVoice(3);
    const std::vector<uint8_t> noise(4096, 150);
    ASSERT_TRUE(mixer.replaceVoice(3, noise.data(), noise.size()));
    EXPECT_EQ(mixer.voiceFrames(3), 4096u);
    EXPECT_EQ(mixer.voiceRate(3), 22050u);
    EXPECT_EQ(mixer.voiceVolume(3), 0);
    EXPECT_FALSE(mixer.voicePlaying(3));
    EXPECT_FALSE(mixer.replaceVoice(3, noise.data(), 0));
    EXPECT_FALSE(mixer.voicePresent(3));
}

TEST(VoiceMixer, LoudSumsAreLimitedNotWrapped) {
    struct Case {
        int voices;
        uint8_t value;
        double low, high; // expected output range, in full-scale units
    };
    const std::array<Case, 4> table{{
        {1, 192, 0.4999, 0.5001}, // below the knee: untouched
        {2, 192, 0.85, 0.96},     // 1.0 bent below full scale
        {8, 255, 0.999, 1.0},     // far over: pinned at full scale
        {8, 1, -1.0, -0.999},     // and the same downwards
    }};
    for (const Case& c : table) {
        VoiceMixer mixer;
        for (int v = 0; v < c.voices; ++v) {
            createConstant(mixer, v, c.value, 64);
            mixer.playVoice(v);
        }
        const double level = render(mixer, 10)[5] / 32767.0;
        EXPECT_GE(level, c.low) << c.voices << " " << int(c.value);
        EXPECT_LE(level, c.high) << c.voices << " " << int(c.value);
    }
}

TEST(VoiceMixer, ReleaseLeavesEveryVoiceAbsent) {
    VoiceMixer mixer;
    for (int v = 0; v < SoundVoices::kVoiceCount; ++v)
        createConstant(mixer, v, 140, 50);
    mixer.releaseVoices();
    for (int v = 0; v < SoundVoices::kVoiceCount; ++v)
        EXPECT_FALSE(mixer.voicePresent(v)) << v;
}

// Commands from the emulation thread while the device thread renders.
TEST(VoiceMixer, CommandsAndRenderingRunOnDifferentThreads) {
    VoiceMixer mixer;
    for (int v = 0; v < SoundVoices::kVoiceCount; ++v)
        createConstant(mixer, v, 140, 2205, 22050);
    std::atomic<bool> done{false};
    std::atomic<uint64_t> rendered{0};
    std::thread device([&] {
        std::array<int16_t, 1024> out{};
        while (!done) {
            mixer.renderSamples(out.data(), out.size());
            rendered += out.size();
        }
    });
    std::mt19937 random(3);
    const std::vector<uint8_t> noise(4096, 100);
    for (int i = 0; i < 20000; ++i) {
        const int v = static_cast<int>(random() % 8);
        switch (random() % 6) {
        case 0: mixer.setVoiceRate(v, random() % 6000); break;
        case 1: mixer.setVoiceVolume(v, -static_cast<int32_t>(random() % 3000)); break;
        case 2: mixer.playVoice(v); break;
        case 3: mixer.stopVoice(v); break;
        case 4: mixer.writeVoice(v, noise.data(), random() % 4096); break;
        case 5: mixer.replaceVoice(v, noise.data(), 1 + random() % 4096); break;
        }
    }
    while (rendered < 4096)
        std::this_thread::yield();
    done = true;
    device.join();
    SUCCEED();
}

} // namespace
} // namespace kivrel
