// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/beeper.h"

#include <algorithm>
#include <new>

#include "host/machine_options.h"
#include "host/sound_voices.h"

namespace kivrel {

namespace {
constexpr int kFirstVoice = 4;
constexpr int kSecondVoice = 7;
} // namespace

void Beeper::reset() {
    std::fill(beepBuffer_.begin(), beepBuffer_.end(), kSilence);
    beepLevel = kIdle;
    beepPos = 0;
    beepDirty = 0;
    beepFrame = 0;
    beepPlaySlot = 0;
    beepLastSlot = kFirstVoice;
    beepCycles = 0;
    beepHalf = 0;
    beepCarry = 0;
    w_.beepActive = 15;
}

bool Beeper::createBuffer() {
    // Created silent, the state a reset leaves it in, so a block delivered
    // before the next reset holds no stray samples.
    try {
        beepBuffer_.assign(kBlockSamples, kSilence);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void Beeper::updateHold(uint16_t cyclesPerMs) {
    cyclesPerMillisecond = cyclesPerMs ? cyclesPerMs : 1;
    beepHold = sampleAt(kHoldCycles);
}

int32_t Beeper::sampleAt(uint64_t cycles) const {
    const double sample = static_cast<double>(cycles) * kSampleRate /
                          (static_cast<double>(cyclesPerMillisecond) * 1000.0);
    return sample >= 2147483647.0 ? 2147483647 : static_cast<int32_t>(sample);
}

void Beeper::fill(int32_t first, int32_t last, uint8_t value) {
    first = std::max(first, 0);
    last = std::min(last, kBlockSamples - 1);
    for (int32_t i = first; i <= last; ++i)
        beepBuffer_[i] = value;
}

// The first change of a block draws the phase carried over from the last
// block from sample 0, at most the carried length (with two samples of slack).
void Beeper::drawFirstPhase(uint8_t oldLevel, int32_t gap) {
    if (beepCarry == 0) return;
    if (oldLevel == kIdle) {
        // A carry outlives blocks without changes; when the beeper went idle
        // meanwhile there is no level left to draw it with, so it is dropped.
        beepCarry = 0;
        return;
    }
    int32_t n = gap;
    if (gap > beepCarry + 2) {
        n = beepCarry;
        beepLevel = kIdle;
    }
    fill(0, n - 1, sampleOf(oldLevel));
    beepDirty = 1;
    beepCarry = 0;
}

void Beeper::setLevel(uint8_t level) {
    if (!hasBuffer()) return;
    const uint8_t a = level & 1;
    const uint8_t old = beepLevel;
    const uint64_t now =
        static_cast<uint64_t>(w_.counters.cycleCount - w_.counters.frameStartCycles) + beepCycles;
    const int32_t e = std::min(sampleAt(now), kBlockSamples - 1);

    if (e > beepPos) {
        int32_t gap = e - beepPos;
        if (beepPos == 0 && beepDirty == 0) {
            drawFirstPhase(old, gap);
        } else if (beepLevel != kIdle) {
            int32_t tail = 0;
            bool draw = true;
            if (beepLevel == a && a == 1) {
                // High twice: the interval is one whole period, high then low.
                tail = gap / 2;
                gap -= tail;
            } else if (beepLevel == a) {
                // Low twice: the wave has stopped.
                beepLevel = kIdle;
                beepHalf = 0;
                draw = false;
            } else if (beepLevel == 0 && gap > beepHalf + 2) {
                // A low phase is no longer than the high phase before it;
                // the rest of the gap stays silent.
                gap = beepHalf;
            }
            if (draw) {
                if (gap < beepHalf + 2 || gap < beepHold) {
                    if (beepLevel != 0) beepHalf = gap;
                    if (gap > 1) fill(beepPos + 1, beepPos + gap - 1, sampleOf(beepLevel));
                    if (tail > 0) {
                        fill(beepPos + gap, beepPos + gap + tail - 1, kLow);
                        beepLevel = 0;
                    }
                    beepDirty = 1;
                } else {
                    // A long steady level is silence.
                    beepLevel = kIdle;
                    beepHalf = 0;
                }
            }
        }
    } else {
        beepCarry = 0;
    }

    if (a == 1) {
        beepBuffer_[e] = kHigh;
        beepLevel = 1;
        beepDirty = 1;
    } else if (beepLevel != kIdle) {
        beepBuffer_[e] = kLow;
        beepLevel = 0;
        beepDirty = 1;
    }
    beepPos = e;
}

// Extends the phase in progress to the end of the block; what does not fit
// is carried into the next block.
void Beeper::endBlock() {
    if (beepLevel == kIdle) return;
    const uint8_t value = sampleOf(beepLevel);
    const int32_t rest = kBlockSamples - beepPos;
    int32_t n = 0;
    if (beepHalf > 0) {
        if (rest > beepHalf) {
            n = beepHalf - 1;
            if (beepLevel == 1) {
                // The low phase that follows is drawn by the next block's
                // first change, from its sample 0.
                beepCarry = rest - beepHalf;
                beepLevel = 0;
            } else if (rest - beepHalf <= 2) {
                n = rest - 1;
            } else {
                beepLevel = kIdle;
                beepHalf = 0;
            }
        } else {
            n = rest - 1;
            beepCarry = beepHalf - rest;
        }
    } else if (rest < beepHold) {
        n = rest - 1;
    } else {
        beepLevel = kIdle;
    }
    if (n > 0) fill(beepPos + 1, beepPos + n, value);
}

void Beeper::frameEnd(uint32_t cyclesPerFrame) {
    if (w_.options.noBeep || !hasBuffer()) return;
    ++beepFrame;
    if (beepFrame % kFramesPerBlock != 0) {
        beepCycles += cyclesPerFrame;
        return;
    }
    if (beepDirty == 1) {
        endBlock();
        if (w_.beepActive != 0) {
            w_.beepActive = 0;
            beepLastSlot = kSecondVoice; // the first block after an idle time goes to voice 4
        }
    }
    if (w_.beepActive == 0) {
        const uint8_t slot = beepLastSlot == kFirstVoice ? kSecondVoice : kFirstVoice;
        beepPlaySlot = slot;
        if (w_.voices) w_.voices->writeVoice(slot, beepBuffer_.data(), beepBuffer_.size());
        std::fill(beepBuffer_.begin(), beepBuffer_.end(), kSilence);
        beepLastSlot = slot;
        if (beepDirty == 1) {
            beepDirty = 0;
            beepFrame = 0;
        } else {
            if (beepFrame >= 2 * kFramesPerBlock) {
                // The second silent block in a row: the beeper goes idle.
                if (w_.voices) {
                    w_.voices->stopVoice(kFirstVoice);
                    w_.voices->stopVoice(kSecondVoice);
                }
                w_.beepActive = 15;
                beepFrame = 0;
                beepPlaySlot = 0;
            }
            beepLevel = kIdle;
        }
    }
    if (w_.beepActive != 0) beepFrame = 0;
    beepPos = 0;
    beepCycles = 0;
}

void Beeper::frameStart() {
    if (beepPlaySlot == 0) return;
    if (w_.beepActive == 0 && w_.voices) {
        w_.voices->setBeepLooping(w_.options.beepMode);
        w_.voices->playVoice(beepPlaySlot);
        w_.voices->stopVoice(beepPlaySlot == kFirstVoice ? kSecondVoice : kFirstVoice);
    }
    beepPlaySlot = 0;
}

} // namespace kivrel
