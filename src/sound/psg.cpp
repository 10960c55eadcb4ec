// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/psg.h"

#include <algorithm>
#include <new>

#include "host/machine_options.h"
#include "host/sound_voices.h"

namespace kivrel {

namespace {
constexpr int kNoiseChannel = 3;
// Noise rates of noise control 0-2, in Hz.
constexpr std::array<uint32_t, 3> kNoiseFrequency{7867, 3934, 1967};
} // namespace

// ---------------------------------------------------------------- state block

uint8_t PsgState::voiceSlot(int voice) const {
    if (voice < 4) return attenuation[voice];
    if (voice == 4) return beepActive;
    return effectSlots[voice - 5];
}

void Psg::reset() {
    state = PsgState{};
    state.attenuation.fill(PsgState::kSilent);
    state.beepActive = PsgState::kSilent;
    state.effectSlots.fill(PsgState::kSilent);
}

bool Psg::load(StateSource& source) {
    reset();
    if (!loadBlock(source, state)) return false;
    // Every channel is brought to the voice anew: audible ones are given
    // their frequency and volume and started, silent ones stopped.
    for (int c = 0; c < 4; ++c)
        state.channel[c].pending = state.attenuation[c] == PsgState::kSilent ? kSilence : kStart;
    updateVoices();
    return true;
}

// ---------------------------------------------------------------- port 0x53

void Psg::write(uint8_t value) {
    if (value & 0x80) {
        const int c = (value >> 5) & 3;
        switch (value & 0xF0) {
        case 0x80:
        case 0xA0:
        case 0xC0:
            state.latch = value;
            applyPeriod(c,
                        static_cast<uint16_t>((state.channel[c].period & 0x3F0) | (value & 0x0F)));
            break;
        case 0x90:
        case 0xB0:
        case 0xD0:
        case 0xF0: {
            const uint8_t a = value & 0x0F;
            const uint8_t old = state.attenuation[c];
            if (a == old) break;
            uint8_t& pending = state.channel[c].pending;
            if (a == PsgState::kSilent)
                pending = kSilence;
            else if (old == PsgState::kSilent)
                pending = kStart;
            else
                pending |= kVolumeChanged;
            state.attenuation[c] = a;
            break;
        }
        case 0xE0: {
            const uint8_t n = value & 7;
            if (n == state.noiseControl) break;
            state.noiseControl = n;
            state.noiseWhite = n >> 2;
            const uint8_t rate = n & 3;
            state.channel[kNoiseChannel].frequency =
                rate == 3 ? state.channel[2].frequency : kNoiseFrequency[rate];
            if (state.attenuation[kNoiseChannel] != PsgState::kSilent)
                state.channel[kNoiseChannel].pending |= kNewFrequency;
            break;
        }
        }
    } else if (state.latch != 0) {
        // A data byte always completes the last tone-period command, even
        // after attenuation or noise commands.
        const int c = (state.latch >> 5) & 3;
        applyPeriod(c, static_cast<uint16_t>(((value & 0x3F) << 4) | (state.latch & 0x0F)));
    }
    w_.counters.charge(kCyclesPerWrite);
    updateVoices();
}

void Psg::applyPeriod(int c, uint16_t period) {
    PsgChannel& channel = state.channel[c];
    if (period == channel.period) return;
    channel.period = period;
    channel.frequency = kClock / ((period == 0 ? 1u : period) * 32u);
    if (c == 2 && (state.noiseControl & 3) == 3) {
        state.channel[kNoiseChannel].frequency = channel.frequency;
        if (state.attenuation[kNoiseChannel] != PsgState::kSilent)
            state.channel[kNoiseChannel].pending |= kNewFrequency;
    }
    // A silent channel keeps its frequency and takes it up when it is
    // made audible (the start flags).
    if (state.attenuation[c] != PsgState::kSilent) channel.pending |= kNewFrequency;
}

// ---------------------------------------------------------------- voices

void Psg::updateVoices() {
    SoundVoices* voices = w_.voices;
    for (int c = 3; c >= 0; --c) {
        PsgChannel& channel = state.channel[c];
        if (channel.pending & kSilence) {
            if (voices) voices->stopVoice(c);
            state.attenuation[c] = PsgState::kSilent;
            channel.pending = 0;
        } else if (channel.pending & (kVolumeChanged | kRefresh)) {
            const int32_t volume = psgVolumeBase - state.attenuation[c] * psgVolumeStep;
            if (channel.pending & kVolumeChanged) {
                channel.pending &= static_cast<uint8_t>(~kVolumeChanged);
                if (voices) voices->setVoiceVolume(c, volume);
            }
            if (channel.pending & kFrequencyChanged) {
                if (c == kNoiseChannel)
                    regenerateNoise(channel.frequency);
                else if (voices)
                    voices->setVoiceRate(c, channel.frequency);
                if (voices) voices->setVoiceVolume(c, volume);
                channel.pending = 0;
            }
            if (voices) voices->playVoice(c);
        }
    }
}

void Psg::regenerateNoise(uint32_t frequency) {
    if (!hasBuffers()) return;
    // step: the length of one noise step in hundred-thousandths of a sample
    // at 22050 samples per second, at least one sample.
    uint32_t step = frequency == 0 ? 100000u : 1102500000u / frequency;
    if (step < 100000u) step = 100000u;
    uint32_t accumulator = step;
    // Periodic noise takes a fresh value at steps 0, 1, 16 and 17 of every 32.
    uint32_t mask = 0x00030003u;
    const bool white = state.noiseWhite == 1;
    uint8_t value = 0;
    size_t i = 0;
    while (i < kNoiseBufferSize) {
        if ((mask & 1u) || white) {
            value = noiseTable_[noisePos];
            noisePos = (noisePos + 1) & (kNoiseTableSize - 1);
        }
        while (accumulator >= 100000u && i < kNoiseBufferSize) {
            noiseBuffer_[i++] = value;
            accumulator -= 100000u;
        }
        accumulator += step;
        mask = (mask >> 1) | (mask << 31);
    }
    if (w_.voices) w_.voices->replaceVoice(kNoiseChannel, noiseBuffer_.data(), noiseBuffer_.size());
}

void Psg::applySoundVolumes() {
    const int32_t v = w_.options.psgVolume;
    psgVolumeStep = v * 13;
    psgVolumeBase = settingVolume(v);
    if (!w_.voices) return;
    const int32_t beep = settingVolume(w_.options.beepVolume);
    const int32_t disk = settingVolume(w_.options.fddVolume);
    w_.voices->setVoiceVolume(4, beep);
    w_.voices->setVoiceVolume(7, beep);
    w_.voices->setVoiceVolume(5, disk);
    w_.voices->setVoiceVolume(6, disk);
}

bool Psg::createBuffers(ProgramRandom& random) {
    try {
        noiseTable_.assign(kNoiseTableSize, 0);
        noiseBuffer_.assign(kNoiseBufferSize, 0);
    } catch (const std::bad_alloc&) {
        releaseBuffers();
        return false;
    }
    for (uint8_t& b : noiseTable_)
        b = static_cast<uint8_t>((random.next() & 0x7F) + 64);
    return true;
}

void Psg::releaseBuffers() {
    noiseTable_ = {};
    noiseBuffer_ = {};
}

} // namespace kivrel
