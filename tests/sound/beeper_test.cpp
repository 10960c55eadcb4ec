// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "frontend/sound_startup.h"
#include "host/machine_options.h"
#include "sound/beeper.h"
#include "sound_test_support.h"
#include "support/test_machine.h"

namespace kivrel {
namespace {

using Commands = std::vector<std::string>;
constexpr uint16_t kCyclesPerMs = 4028; // 4 MHz: beepHold 200 samples
constexpr std::array<uint32_t, 6> kFrameMs{16, 17, 17, 16, 17, 17};

struct SampleRun {
    int32_t from, to;
    uint8_t value;
};

std::vector<uint8_t> blockWith(const std::vector<SampleRun>& runs) {
    std::vector<uint8_t> block(Beeper::kBlockSamples, Beeper::kSilence);
    for (const SampleRun& r : runs)
        for (int32_t i = r.from; i <= r.to; ++i)
            block[i] = r.value;
    return block;
}

// The first processor cycle (from the start of the block) that falls in block sample s.
uint64_t cyclesForSample(int32_t sample) {
    return (static_cast<uint64_t>(sample) * kCyclesPerMs * 1000 + 22049) / 22050;
}

struct Change {
    int32_t sample;
    uint8_t level;
};

struct BeeperRig {
    CycleCounters counters;
    uint8_t beepActive = 15;
    MachineOptions options;
    test::RecordingVoices voices;
    Beeper beeper{Beeper::Wiring{counters, beepActive, options, &voices}};

    BeeperRig() {
        beeper.createBuffer();
        beeper.reset();
        beeper.updateHold(kCyclesPerMs);
    }

    // Level changes inside one block, without running frames.
    void draw(std::initializer_list<Change> changes) {
        for (const Change& c : changes) {
            counters.cycleCount =
                counters.frameStartCycles + static_cast<uint32_t>(cyclesForSample(c.sample));
            if (c.sample < Beeper::kBlockSamples) {
                ASSERT_EQ(beeper.sampleAt(counters.cycleCount - counters.frameStartCycles),
                          c.sample);
            }
            beeper.setLevel(c.level);
        }
    }
    std::vector<uint8_t> block() const { return {beeper.buffer().begin(), beeper.buffer().end()}; }

    // Runs the six frames of one block, with level changes at block samples.
    void runBlock(std::vector<Change> changes) {
        uint64_t blockStart = 0;
        size_t next = 0;
        for (uint32_t ms : kFrameMs) {
            const uint32_t frameCycles = ms * kCyclesPerMs;
            counters.frameStartCycles = counters.cycleCount;
            beeper.frameStart();
            while (next < changes.size() &&
                   cyclesForSample(changes[next].sample) < blockStart + frameCycles) {
                counters.cycleCount =
                    counters.frameStartCycles +
                    static_cast<uint32_t>(cyclesForSample(changes[next].sample) - blockStart);
                beeper.setLevel(changes[next].level);
                ++next;
            }
            counters.cycleCount = counters.frameStartCycles + frameCycles;
            beeper.frameEnd(frameCycles);
            blockStart += frameCycles;
        }
    }
};

struct DrawCase {
    const char* name;
    std::vector<Change> changes;
    std::vector<SampleRun> expected;
};

void PrintTo(const DrawCase& c, std::ostream* os) {
    *os << c.name;
}

class BeeperDrawing : public testing::TestWithParam<DrawCase> {};

TEST_P(BeeperDrawing, ChangesDrawTheBlock) {
    const DrawCase& c = GetParam();
    BeeperRig rig;
    for (const Change& change : c.changes)
        rig.draw({change});
    EXPECT_EQ(rig.block(), blockWith(c.expected));
}

constexpr uint8_t H = Beeper::kHigh, L = Beeper::kLow;

INSTANTIATE_TEST_SUITE_P(
    Table, BeeperDrawing,
    testing::Values(DrawCase{"SquareWaveOfTwentySamples",
                             {{100, 1}, {120, 0}, {140, 1}, {160, 0}, {180, 1}, {200, 0}},
                             {{100, 119, H},
                              {120, 139, L},
                              {140, 159, H},
                              {160, 179, L},
                              {180, 199, H},
                              {200, 200, L}}},
                    DrawCase{"LowPhaseIsNoLongerThanTheHighBefore",
                             {{100, 1}, {120, 0}, {180, 1}},
                             {{100, 119, H}, {120, 139, L}, {180, 180, H}}},
                    DrawCase{"HighTwiceDrawsOneWholePeriod",
                             {{100, 1}, {140, 1}},
                             {{100, 119, H}, {120, 139, L}, {140, 140, H}}},
                    DrawCase{
                        "HighHeldForTheHoldLimitIsSilent", {{100, 1}, {300, 0}}, {{100, 100, H}}},
                    DrawCase{"HighJustUnderTheHoldLimitIsDrawn",
                             {{100, 1}, {299, 0}},
                             {{100, 298, H}, {299, 299, L}}},
                    DrawCase{"LowWhileIdleMarksNothing", {{100, 0}}, {}},
                    DrawCase{"LowTwiceStopsTheWave",
                             {{100, 1}, {120, 0}, {140, 0}, {160, 1}},
                             {{100, 119, H}, {120, 120, L}, {160, 160, H}}},
                    DrawCase{"NewToneAfterALongGap",
                             {{100, 1}, {120, 0}, {400, 1}, {420, 0}},
                             {{100, 119, H}, {120, 139, L}, {400, 419, H}, {420, 420, L}}},
                    DrawCase{"ChangesPastTheBlockEndLandOnItsLastSample",
                             {{2190, 1}, {2300, 0}},
                             {{2190, 2203, H}, {2204, 2204, L}}}),
    [](const testing::TestParamInfo<DrawCase>& info) { return info.param.name; });

TEST(Beeper, LowWhileIdleOnlyMovesThePosition) {
    BeeperRig rig;
    rig.draw({{100, 0}});
    EXPECT_EQ(rig.beeper.beepPos, 100);
    EXPECT_EQ(rig.beeper.beepDirty, 0);
    EXPECT_EQ(rig.beeper.beepLevel, Beeper::kIdle);
}

TEST(Beeper, HoldLimitFollowsTheClockAndSixFramesAreOneBlock) {
    const std::array<std::pair<uint16_t, int32_t>, 7> table{{{4028, 200},
                                                             {5035, 160},
                                                             {6042, 133},
                                                             {8056, 100},
                                                             {10070, 80},
                                                             {12084, 66},
                                                             {16112, 50}}};
    BeeperRig rig;
    for (auto [cyclesPerMs, hold] : table) {
        rig.beeper.updateHold(cyclesPerMs);
        EXPECT_EQ(rig.beeper.beepHold, hold) << cyclesPerMs;
        EXPECT_EQ(rig.beeper.sampleAt(100ull * cyclesPerMs), Beeper::kBlockSamples) << cyclesPerMs;
    }
}

TEST(Beeper, BlocksAlternateVoicesAndGoIdleAfterTwoSilentBlocks) {
    BeeperRig rig;
    rig.runBlock({{100, 1}, {120, 0}, {140, 1}, {160, 0}});
    EXPECT_EQ(rig.voices.take(), (Commands{"write 4 2205"}));
    EXPECT_EQ(rig.beepActive, 0);
    // The block end draws the low phase in progress as long as the high one.
    EXPECT_EQ(rig.voices.data[4],
              blockWith({{100, 119, H}, {120, 139, L}, {140, 159, H}, {160, 179, L}}));
    EXPECT_EQ(rig.block(), blockWith({}));

    rig.runBlock({});
    EXPECT_EQ(rig.voices.take(), (Commands{"play 4", "stop 7", "write 7 2205"}));
    EXPECT_EQ(rig.beepActive, 0);

    rig.runBlock({});
    EXPECT_EQ(rig.voices.take(),
              (Commands{"play 7", "stop 4", "write 4 2205", "stop 4", "stop 7"}));
    EXPECT_EQ(rig.beepActive, 15);

    // Idle: nothing is delivered until the next change, which starts again with voice 4.
    rig.runBlock({});
    EXPECT_TRUE(rig.voices.take().empty());
    rig.runBlock({{500, 1}, {520, 0}});
    EXPECT_EQ(rig.voices.take(), (Commands{"write 4 2205"}));
    rig.runBlock({});
    EXPECT_EQ(rig.voices.take().front(), "play 4");
}

TEST(Beeper, PhaseRunningOverTheBlockEndContinuesInTheNextBlock) {
    BeeperRig rig;
    rig.runBlock({{2150, 1}, {2170, 0}, {2190, 1}});
    EXPECT_EQ(rig.voices.data[4], blockWith({{2150, 2169, H}, {2170, 2189, L}, {2190, 2204, H}}));
    EXPECT_EQ(rig.beeper.beepCarry, 5);
    rig.runBlock({{3, 0}, {23, 1}});
    EXPECT_EQ(rig.voices.data[7], blockWith({{0, 2, H}, {3, 22, L}, {23, 42, H}}));
}

TEST(Beeper, CarryOfABeeperThatWentIdleIsDropped) {
    BeeperRig rig;
    rig.runBlock({{2150, 1}, {2170, 0}, {2190, 1}});
    ASSERT_EQ(rig.beeper.beepCarry, 5);
    rig.runBlock({}); // a silent block: the beeper has no level any more
    EXPECT_EQ(rig.beeper.beepLevel, Beeper::kIdle);
    rig.runBlock({{10, 1}, {30, 0}});
    EXPECT_EQ(rig.voices.data[4], blockWith({{10, 29, H}, {30, 49, L}}));
    EXPECT_EQ(rig.beeper.beepCarry, 0);
}

TEST(Beeper, BeepModeMakesTheBlocksLoop) {
    for (bool mode : {false, true}) {
        BeeperRig rig;
        rig.options.beepMode = mode;
        rig.runBlock({{100, 1}, {120, 0}});
        rig.runBlock({});
        EXPECT_EQ(rig.voices.beepLooping, mode);
    }
}

TEST(Beeper, WithoutABufferNothingIsDrawnOrDelivered) {
    BeeperRig rig;
    rig.beeper.releaseBuffer();
    rig.runBlock({{100, 1}, {120, 0}});
    rig.runBlock({});
    EXPECT_TRUE(rig.voices.take().empty());
    EXPECT_EQ(rig.beepActive, 15);
}

// The machine only passes level changes and frame ends to the beeper while
// NoBeep is off.
TEST(Beeper, NoBeepDeliversNoBlock) {
    for (bool noBeep : {false, true}) {
        test::TestMachine m;
        m->options.noBeep = noBeep;
        ASSERT_EQ(m->startSound({}), SoundStartResult::Started);
        // DI; loop: high, wait, low, wait.
        m.bootRom({0xF3, 0x3E, 0x15, 0xD3, 0x1C, 0x06, 0x14, 0x10, 0xFE, 0x3E, 0x05, 0xD3, 0x1C,
                   0x06, 0x14, 0x10, 0xFE, 0x18, 0xEE});
        for (int i = 0; i < 13; ++i)
            m->runFrame();
        // A delivered block plays on a beeper voice and is heard.
        EXPECT_EQ(m->mixer.voicePlaying(4) || m->mixer.voicePlaying(7), !noBeep);
        std::vector<int16_t> samples(4800);
        m->mixer.renderSamples(samples.data(), samples.size());
        EXPECT_EQ(test::rms(samples) > 0.1, !noBeep);
        EXPECT_EQ(m->psg.state.beepActive, noBeep ? 15 : 0);
    }
}

} // namespace
} // namespace kivrel
