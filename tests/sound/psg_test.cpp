// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <random>

#include "foundation/bytes.h"
#include "host/machine_options.h"
#include "sound/psg.h"
#include "sound/voice_mixer.h"
#include "sound_test_support.h"

namespace kivrel {
namespace {

using Commands = std::vector<std::string>;

struct PsgRig {
    CycleCounters counters;
    MachineOptions options;
    test::RecordingVoices voices;
    ProgramRandom random;
    Psg psg{Psg::Wiring{counters, options, &voices}};

    PsgRig() {
        psg.reset();
        psg.createBuffers(random);
    }
    void write(std::initializer_list<uint8_t> bytes) {
        for (uint8_t b : bytes)
            psg.write(b);
    }
    Commands writeAndTake(const std::vector<uint8_t>& bytes) {
        voices.take();
        for (uint8_t b : bytes)
            psg.write(b);
        return voices.take();
    }
};

struct ProtocolCase {
    const char* name;
    std::vector<uint8_t> setup;
    std::vector<uint8_t> writes;
    Commands expected;
};

void PrintTo(const ProtocolCase& c, std::ostream* os) {
    *os << c.name;
}

class PsgProtocol : public testing::TestWithParam<ProtocolCase> {};

TEST_P(PsgProtocol, WritesGiveVoiceCommands) {
    const ProtocolCase& c = GetParam();
    PsgRig rig;
    rig.writeAndTake(c.setup);
    EXPECT_EQ(rig.writeAndTake(c.writes), c.expected);
}

// Volumes at the default PSG_Volume 12: base -728, 156 per attenuation step.
INSTANTIATE_TEST_SUITE_P(
    Table, PsgProtocol,
    testing::Values(
        ProtocolCase{"DataByteBeforeAnyToneCommandIsIgnored", {}, {0x3F}, {}},
        ProtocolCase{"SilentChannelTakesPeriodWithoutCommands", {}, {0x8F, 0x3F}, {}},
        ProtocolCase{"AudibleChannelStartsWithFrequencyAndVolume",
                     {0x8F, 0x3F},
                     {0x90},
                     {"volume 0 -728", "rate 0 123", "volume 0 -728", "play 0"}},
        ProtocolCase{
            "PeriodChangesReachASoundingVoice",
            {0x8F, 0x3F, 0x90},
            {0x80, 0x00},
            {"rate 0 124", "volume 0 -728", "play 0", "rate 0 125875", "volume 0 -728", "play 0"}},
        ProtocolCase{"ChannelNeverGivenAPeriodPlaysAtTheBuffersOwnRate",
                     {},
                     {0x90},
                     {"volume 0 -728", "rate 0 0", "volume 0 -728", "play 0"}},
        ProtocolCase{"AttenuationFifteenStopsTheVoice", {0x90}, {0x9F}, {"stop 0"}},
        ProtocolCase{"AudibleAgainAfterSilence",
                     {0x85, 0x01, 0x90, 0x9F},
                     {0x90},
                     {"volume 0 -728", "rate 0 5994", "volume 0 -728", "play 0"}},
        ProtocolCase{"NewAttenuationSetsTheVolume", {0x90}, {0x94}, {"volume 0 -1352", "play 0"}},
        ProtocolCase{"SameAttenuationTwiceChangesNothing", {0x94}, {0x94}, {}},
        ProtocolCase{"SamePeriodTwiceChangesNothing", {0x85, 0x01, 0x90}, {0x85, 0x01}, {}},
        ProtocolCase{"SameNoiseControlTwiceChangesNothing", {0xE1, 0xF0}, {0xE1}, {}},
        ProtocolCase{"NoiseStartRegeneratesThePattern",
                     {},
                     {0xF2},
                     {"volume 3 -1040", "replace 3 4096", "volume 3 -1040", "play 3"}},
        ProtocolCase{"NoiseRateChangeRegeneratesThePattern",
                     {0xF0},
                     {0xE2},
                     {"replace 3 4096", "volume 3 -728", "play 3"}},
        ProtocolCase{"NoiseRateChangeOnSilentNoiseWaits", {}, {0xE2}, {}},
        ProtocolCase{"NoiseFromChannelTwoFollowsItsPeriod",
                     {0xE3, 0xF0},
                     {0xC5, 0x02},
                     {"replace 3 4096", "volume 3 -728", "play 3", "replace 3 4096",
                      "volume 3 -728", "play 3"}},
        ProtocolCase{"VoicesUpdateFromChannelThreeDown",
                     {0xE3, 0xF0, 0xD0},
                     {0xC5},
                     {"replace 3 4096", "volume 3 -728", "play 3", "rate 2 25175", "volume 2 -728",
                      "play 2"}},
        ProtocolCase{"DataByteAfterAttenuationGoesToTheLastToneChannel",
                     {0xA3, 0xB0},
                     {0xD0, 0x01},
                     {"volume 2 -728", "rate 2 0", "volume 2 -728", "play 2", "rate 1 6625",
                      "volume 1 -728", "play 1"}}),
    [](const testing::TestParamInfo<ProtocolCase>& info) { return info.param.name; });

TEST(Psg, PeriodsGiveFrequenciesAndTheLatchKeepsTheChannel) {
    PsgRig rig;
    rig.write({0x8F, 0x3F});
    EXPECT_EQ(rig.psg.state.channel[0].period, 1023);
    EXPECT_EQ(rig.psg.state.channel[0].frequency, 123u);
    EXPECT_EQ(rig.psg.state.latch, 0x8F);
    rig.write({0x80, 0x00});
    EXPECT_EQ(rig.psg.state.channel[0].period, 0);
    EXPECT_EQ(rig.psg.state.channel[0].frequency, 125875u);
    // Attenuation and noise commands leave the latch alone.
    rig.write({0x93, 0xE4});
    EXPECT_EQ(rig.psg.state.latch, 0x80);
    EXPECT_EQ(rig.psg.state.noiseControl, 4);
    EXPECT_EQ(rig.psg.state.noiseWhite, 1);
}

TEST(Psg, NoiseControlSetsTheNoiseFrequency) {
    const std::array<std::pair<uint8_t, uint32_t>, 4> table{
        {{0xE4, 7867}, {0xE1, 3934}, {0xE2, 1967}, {0xE3, 25175}}};
    PsgRig rig;
    rig.write({0xC5, 0x00}); // channel 2: period 5, 25175 Hz
    for (auto [command, frequency] : table) {
        rig.write({command});
        EXPECT_EQ(rig.psg.state.channel[3].frequency, frequency) << int(command);
    }
}

TEST(Psg, EveryWriteCostsThirtyTwoCycles) {
    PsgRig rig;
    rig.counters.lineCycles = 100;
    rig.counters.cycleCount = 1000;
    rig.write({0x3F, 0x90, 0x90, 0xE0});
    EXPECT_EQ(rig.counters.lineCycles, 100 + 4 * 32);
    EXPECT_EQ(rig.counters.cycleCount, 1000u + 4 * 32);
}

TEST(Psg, VolumeSettingScalesAttenuation) {
    struct Case {
        int32_t setting;
        int32_t base, step;
    };
    for (Case c : {Case{12, -728, 156}, Case{16, 0, 208}, Case{0, -2912, 0}}) {
        PsgRig rig;
        rig.options.psgVolume = c.setting;
        rig.options.beepVolume = 16;
        rig.options.fddVolume = 8;
        rig.psg.applySoundVolumes();
        EXPECT_EQ(rig.psg.psgVolumeBase, c.base);
        EXPECT_EQ(rig.psg.psgVolumeStep, c.step);
        // The beeper and disk voices take their volumes at once; the PSG
        // voices only at their next update.
        EXPECT_EQ(rig.voices.take(),
                  (Commands{"volume 4 0", "volume 7 0", "volume 5 -1456", "volume 6 -1456"}));
        EXPECT_EQ(rig.writeAndTake({0x94})[0], "volume 0 " + std::to_string(c.base - 4 * c.step));
    }
}

TEST(Psg, ResetSilencesEverySlotWithoutVoiceCommands) {
    PsgRig rig;
    rig.write({0x8F, 0x3F, 0x90, 0xE5, 0xF0});
    rig.psg.state.beepActive = 0;
    rig.voices.take();
    rig.psg.reset();
    EXPECT_TRUE(rig.voices.take().empty());
    for (int v = 0; v < 7; ++v)
        EXPECT_EQ(rig.psg.state.voiceSlot(v), 15) << v;
    EXPECT_EQ(rig.psg.state.channel[0].period, 0);
    EXPECT_EQ(rig.psg.state.latch, 0);
}

TEST(Psg, StateBlockLayout) {
    PsgRig rig;
    rig.write({0x8F, 0x3F, 0x94, 0xE5});
    rig.psg.state.beepActive = 0;
    MemoryStateSink sink;
    ASSERT_TRUE(rig.psg.save(sink));
    const std::vector<uint8_t>& b = sink.bytes;
    ASSERT_EQ(b.size(), PsgState::kBlockSize);
    EXPECT_EQ(getU32(&b[0]), 123u);   // channel 0 frequency
    EXPECT_EQ(getU16(&b[4]), 1023);   // channel 0 period
    EXPECT_EQ(b[6], 0);               // nothing pending after the update
    EXPECT_EQ(getU32(&b[24]), 3934u); // noise frequency (rate 1)
    EXPECT_EQ(b[32], 4);
    EXPECT_EQ(b[33], 15);
    EXPECT_EQ(b[35], 15);
    EXPECT_EQ(b[36], 0); // beepActive
    EXPECT_EQ(b[37], 15);
    EXPECT_EQ(b[38], 15);
    EXPECT_EQ(b[39], 0x8F); // latch
    EXPECT_EQ(b[40], 5);    // noiseControl
    EXPECT_EQ(b[41], 1);    // noiseWhite
    EXPECT_EQ(b[42], 0);
    EXPECT_EQ(b[43], 0);
}

TEST(Psg, LoadRestartsAudibleChannelsAndStopsSilentOnes) {
    PsgRig source;
    source.write({0x8F, 0x3F, 0x93, 0xE1});
    source.psg.state.beepActive = 0;
    MemoryStateSink sink;
    source.psg.save(sink);

    PsgRig rig;
    MemoryStateSource in(sink.bytes);
    ASSERT_TRUE(rig.psg.load(in));
    EXPECT_EQ(rig.voices.take(), (Commands{"stop 3", "stop 2", "stop 1", "volume 0 -1196",
                                           "rate 0 123", "volume 0 -1196", "play 0"}));
    EXPECT_EQ(rig.psg.state.beepActive, 0);
    EXPECT_EQ(rig.psg.state.latch, 0x8F);
    EXPECT_EQ(rig.psg.state.channel[3].frequency, 3934u);
}

TEST(Psg, LoadWithAllChannelsSilentStartsNoVoice) {
    PsgRig source;
    MemoryStateSink sink;
    source.psg.save(sink);
    PsgRig rig;
    MemoryStateSource in(sink.bytes);
    ASSERT_TRUE(rig.psg.load(in));
    for (const std::string& command : rig.voices.take())
        EXPECT_EQ(command.rfind("stop", 0), 0u) << command;
}

TEST(Psg, LoadRegeneratesAnAudibleNoiseChannel) {
    PsgRig source;
    source.write({0xE2, 0xF1});
    MemoryStateSink sink;
    source.psg.save(sink);
    PsgRig rig;
    MemoryStateSource in(sink.bytes);
    ASSERT_TRUE(rig.psg.load(in));
    const Commands c = rig.voices.take();
    ASSERT_GE(c.size(), 3u);
    EXPECT_EQ(c[0], "volume 3 -884");
    EXPECT_EQ(c[1], "replace 3 4096");
    EXPECT_EQ(c[3], "play 3");
}

TEST(Psg, FailedLoadLeavesTheDeviceReset) {
    PsgRig rig;
    rig.write({0x8F, 0x3F, 0x90});
    MemoryStateSource empty(std::span<const uint8_t>{});
    EXPECT_FALSE(rig.psg.load(empty));
    EXPECT_EQ(rig.psg.state.channel[0].period, 0);
    EXPECT_EQ(rig.psg.state.attenuation[0], 15);
}

TEST(Psg, NoiseTableIsTheSameOnEveryRun) {
    PsgRig first, second;
    ASSERT_EQ(first.psg.noiseTable().size(), Psg::kNoiseTableSize);
    EXPECT_TRUE(std::equal(first.psg.noiseTable().begin(), first.psg.noiseTable().end(),
                           second.psg.noiseTable().begin()));
    // The generator from state 1: 41, 18467, 6334, ... gives 64 + (r & 0x7F).
    EXPECT_EQ(first.psg.noiseTable()[0], 64 + (41 & 0x7F));
    EXPECT_EQ(first.psg.noiseTable()[1], 64 + (18467 & 0x7F));
    EXPECT_EQ(first.psg.noiseTable()[2], 64 + (6334 & 0x7F));
    for (uint8_t b : first.psg.noiseTable()) {
        EXPECT_GE(b, 64);
        EXPECT_LE(b, 191);
    }
}

TEST(Psg, PeriodicNoiseHoldsValuesForOneFifteenOneFifteenSteps) {
    PsgRig rig;
    // Channel 2 at period 1 (125875 Hz) makes every noise step one sample.
    rig.write({0xC1, 0x00, 0xE3, 0xF0});
    const auto table = rig.psg.noiseTable();
    const auto noise = rig.psg.noiseBuffer();
    for (size_t i = 0; i < Psg::kNoiseBufferSize; ++i) {
        const size_t round = i / 32, step = i % 32;
        const size_t fetch = round * 4 + (step == 0 ? 0 : step < 16 ? 1 : step == 16 ? 2 : 3);
        ASSERT_EQ(noise[i], table[fetch]) << i;
    }
    EXPECT_EQ(rig.psg.noisePos, 512u);
    EXPECT_EQ(rig.voices.data[3], std::vector<uint8_t>(noise.begin(), noise.end()));
}

TEST(Psg, WhiteNoiseTakesAFreshValueEveryStepAndKeepsItsPosition) {
    PsgRig rig;
    rig.write({0xC1, 0x00, 0xE7, 0xF0}); // white, one sample per step
    EXPECT_TRUE(std::equal(rig.psg.noiseBuffer().begin(), rig.psg.noiseBuffer().end(),
                           rig.psg.noiseTable().begin()));
    EXPECT_EQ(rig.psg.noisePos, 4096u);
    rig.psg.reset();
    rig.write({0xE4, 0xF0}); // 7867 Hz: a step lasts 1.4 samples
    EXPECT_EQ(rig.psg.noiseBuffer()[0], rig.psg.noiseTable()[4096]);
    EXPECT_EQ(rig.psg.noisePos, (4096u + 2923u) % 8192u);
}

TEST(Psg, RegistersWorkWithoutSound) {
    CycleCounters counters;
    MachineOptions options;
    Psg psg{Psg::Wiring{counters, options, nullptr}};
    psg.reset();
    for (uint8_t b : {0x8F, 0x3F, 0x90, 0xE3, 0xF0})
        psg.write(b);
    EXPECT_EQ(psg.state.channel[0].frequency, 123u);
    EXPECT_EQ(psg.state.attenuation[3], 0);
    EXPECT_EQ(psg.noisePos, 0u); // no noise table, no regeneration
}

TEST(Psg, AnyByteSequenceKeepsTheRegistersInRange) {
    CycleCounters counters;
    MachineOptions options;
    VoiceMixer mixer;
    ProgramRandom random;
    Psg psg{Psg::Wiring{counters, options, &mixer}};
    psg.reset();
    psg.createBuffers(random);
    for (int v = 0; v < 4; ++v)
        mixer.createVoice(v, VoiceFormat::common(), Psg::kToneWave.data(), Psg::kToneWave.size());
    std::mt19937 bytes(7);
    std::array<int16_t, 64> out{};
    for (int i = 0; i < 200000; ++i) {
        psg.write(static_cast<uint8_t>(bytes()));
        if (i % 64 == 0) mixer.renderSamples(out.data(), out.size());
        for (int c = 0; c < 4; ++c) {
            ASSERT_LE(psg.state.attenuation[c], 15);
            ASSERT_LE(psg.state.channel[c].period, 1023);
            ASSERT_EQ(psg.state.channel[c].pending, 0);
        }
        ASSERT_LE(psg.state.noiseControl, 7);
        ASSERT_TRUE(psg.state.latch == 0 ||
                    ((psg.state.latch & 0x90) == 0x80 && psg.state.latch < 0xE0));
        ASSERT_LT(psg.noisePos, Psg::kNoiseTableSize);
        ASSERT_EQ(mixer.voicePlaying(0), psg.state.attenuation[0] != 15);
    }
}

} // namespace
} // namespace kivrel
