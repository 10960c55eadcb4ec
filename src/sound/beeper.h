// SPDX-License-Identifier: GPL-3.0-or-later
// The one-bit beeper, driven through function 5 of the system control port
// (bit 4 is the level).
//
// Level changes are stamped with the processor clock and drawn as 8-bit
// samples at 22050 per second into a block of 2205 samples (100 ms, six
// frames): 224 for high, 32 for low, 128 for silence. The drawing is made
// so that a steady level is silence and a square wave a symmetrical tone:
//   - a gap between changes of at least beepHold samples (36536 processor
//     cycles) that is also longer than the last high phase is left silent;
//   - a low phase is drawn at most as long as the high phase before it;
//   - high written twice draws the interval as one period, high then low;
//   - low written twice, or low written while idle, makes no sound.
// Every sixth frame the finished block goes to voice 4 or 7 in turn, and
// starts sounding at the start of the next frame, one block behind the
// emulation. After two silent blocks in a row both voices stop and the
// beeper is idle (beepActive 15, kept in the PSG state block).
//
// Nothing else of the beeper is saved. Without a sound device there is no
// block buffer and nothing is drawn or delivered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "foundation/clock.h"

namespace kivrel {

class SoundVoices;
struct MachineOptions;

class Beeper {
  public:
    static constexpr int32_t kBlockSamples = 2205;
    static constexpr uint32_t kSampleRate = 22050;
    static constexpr uint8_t kHigh = 224;
    static constexpr uint8_t kLow = 32;
    static constexpr uint8_t kSilence = 128;
    static constexpr uint8_t kIdle = 0xFF;
    static constexpr uint32_t kHoldCycles = 36536;
    static constexpr uint8_t kFramesPerBlock = 6;

    struct Wiring {
        const CycleCounters& counters;
        uint8_t& beepActive; // in the PSG state block
        const MachineOptions& options;
        SoundVoices* voices; // null without sound
    };

    explicit Beeper(const Wiring& wiring) : w_(wiring) {}

    uint8_t beepLevel = kIdle; // 1 drawing a high phase, 0 a low one, kIdle none
    int32_t beepPos = 0;       // block sample of the last level change
    uint8_t beepDirty = 0;     // the block holds drawn samples
    uint8_t beepFrame = 0;     // frames since the block began (and an idle second block)
    uint8_t beepPlaySlot = 0;  // voice (4 or 7) with a finished block to start; 0 none
    uint8_t beepLastSlot = 4;  // the voice that received the last block
    uint32_t beepCycles = 0;   // cycles of the finished frames of this block
    int32_t beepHalf = 0;      // samples of the last high phase drawn; 0 none
    int32_t beepCarry = 0;     // samples the current phase lasts into the next block
    int32_t beepHold = 200;    // the hold limit in samples
    uint16_t cyclesPerMillisecond = 4028;

    // Part of the system control ports' reset.
    void reset();
    // The level written through the system control port, 0 or 1.
    void setLevel(uint8_t level);
    // Before the processor runs a frame: a block finished in an earlier
    // frame starts sounding.
    void frameStart();
    // After a frame of cyclesPerFrame cycles; nothing while NoBeep is on or
    // without a buffer.
    void frameEnd(uint32_t cyclesPerFrame);
    // After the processor speed changed.
    void updateHold(uint16_t cyclesPerMs);

    // The block buffer exists only while there is sound.
    bool hasBuffer() const { return !beepBuffer_.empty(); }
    bool createBuffer();
    void releaseBuffer() { beepBuffer_ = {}; }
    std::span<const uint8_t> buffer() const { return beepBuffer_; }

    // The block sample of a moment cycles after the start of the block,
    // truncated; not limited to the block.
    int32_t sampleAt(uint64_t cycles) const;

  private:
    void drawFirstPhase(uint8_t oldLevel, int32_t gap);
    void endBlock();
    void fill(int32_t first, int32_t last, uint8_t value);
    static uint8_t sampleOf(uint8_t level) { return level == 1 ? kHigh : kLow; }

    Wiring w_;
    std::vector<uint8_t> beepBuffer_;
};

} // namespace kivrel
