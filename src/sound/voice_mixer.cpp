// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/voice_mixer.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace kivrel {

namespace {

// Own rates a voice buffer may have (the WAV files of the disk sounds).
constexpr uint32_t kMinFormatRate = 100;
constexpr uint32_t kMaxFormatRate = 200000;

// Linear up to the knee; above it the level bends smoothly towards full
// scale (same slope at the knee, never beyond 1).
inline float limitLevel(float x) {
    constexpr float kKnee = 0.8f;
    constexpr float kRoom = 1.0f - kKnee;
    const float magnitude = std::fabs(x);
    if (magnitude <= kKnee) return x;
    const float bent = kKnee + kRoom * std::tanh((magnitude - kKnee) / kRoom);
    return std::copysign(bent, x);
}

inline int16_t toPcm16(float x) {
    return static_cast<int16_t>(std::lrint(limitLevel(x) * 32767.0f));
}

bool playableFormat(const VoiceFormat& f) {
    if (f.channels != 1 && f.channels != 2) return false;
    if (f.bitsPerSample != 8 && f.bitsPerSample != 16) return false;
    if (f.blockAlign != f.channels * f.bitsPerSample / 8) return false;
    return f.sampleRate >= kMinFormatRate && f.sampleRate <= kMaxFormatRate;
}

} // namespace

uint32_t VoiceMixer::rateForFrequency(uint32_t frequency) {
    if (frequency == 0) return 0;
    // 32-bit arithmetic as the machine's sound code has always done it.
    const uint32_t rate = frequency * 22050u / 880u;
    return std::clamp(rate, kMinRate, kMaxRate);
}

float VoiceMixer::gainForVolume(int32_t volume) {
    if (volume <= kSilentVolume) return 0.0f;
    if (volume >= 0) return 1.0f;
    return static_cast<float>(std::pow(10.0, volume / 2000.0));
}

VoiceMixer::Voice* VoiceMixer::liveVoice(int voice) {
    if (!validVoice(voice) || !voices_[voice].present) return nullptr;
    return &voices_[voice];
}

const VoiceMixer::Voice* VoiceMixer::liveVoice(int voice) const {
    if (!validVoice(voice) || !voices_[voice].present) return nullptr;
    return &voices_[voice];
}

// ---------------------------------------------------------------- voice operations

bool VoiceMixer::setVoiceRate(int voice, uint32_t frequency) {
    std::lock_guard lock(mutex_);
    Voice* v = liveVoice(voice);
    if (!v) return false;
    const uint32_t rate = rateForFrequency(frequency);
    v->rate = rate == 0 ? v->format.sampleRate : rate;
    return true;
}

bool VoiceMixer::setVoiceVolume(int voice, int32_t volume) {
    const int32_t bounded = std::clamp(volume, kSilentVolume, 0);
    const float gain = gainForVolume(bounded);
    std::lock_guard lock(mutex_);
    Voice* v = liveVoice(voice);
    if (!v) return false;
    v->volume = bounded;
    v->gain = gain;
    return true;
}

bool VoiceMixer::playLocked(int voice) {
    Voice* v = liveVoice(voice);
    if (!v) return false;
    if (!soundOn_) return true;
    switch (voice) {
    case 4:
    case 7: v->looping = beepLooping_; break;
    case 5:
    case 6:
        // A disk sound that still plays is not restarted.
        if (v->playing) return true;
        v->looping = voice == 6;
        break;
    default: v->looping = true; break;
    }
    v->playing = true;
    return true;
}

bool VoiceMixer::playVoice(int voice) {
    std::lock_guard lock(mutex_);
    return playLocked(voice);
}

bool VoiceMixer::stopVoice(int voice) {
    std::lock_guard lock(mutex_);
    Voice* v = liveVoice(voice);
    if (!v) return false;
    if (v->playing) {
        v->playing = false;
        v->position = 0;
    }
    return true;
}

bool VoiceMixer::writeVoice(int voice, const uint8_t* data, size_t count) {
    if (!data) return false;
    std::lock_guard lock(mutex_);
    Voice* v = liveVoice(voice);
    if (!v) return false;
    const size_t frames = std::min(count / v->format.blockAlign, v->samples.size());
    convertSamples(v->format, data, frames, v->samples.data());
    return true;
}

bool VoiceMixer::replaceVoice(int voice, const uint8_t* data, size_t count) {
    if (!validVoice(voice)) return false;
    return createVoice(voice, VoiceFormat::common(), data, count);
}

void VoiceMixer::pauseVoices() {
    std::lock_guard lock(mutex_);
    soundOn_ = false;
    for (Voice& v : voices_)
        v.playing = false;
}

void VoiceMixer::resumeVoices(uint8_t voiceMask) {
    std::lock_guard lock(mutex_);
    soundOn_ = true;
    for (int voice = 0; voice < kVoiceCount; ++voice)
        if (voiceMask & (1u << voice)) playLocked(voice);
}

bool VoiceMixer::voicePlaying(int voice) const {
    std::lock_guard lock(mutex_);
    const Voice* v = liveVoice(voice);
    return v && v->playing;
}

bool VoiceMixer::voicePresent(int voice) const {
    std::lock_guard lock(mutex_);
    return liveVoice(voice) != nullptr;
}

// ---------------------------------------------------------------- start-up and release

bool VoiceMixer::createVoice(int voice, const VoiceFormat& format, const uint8_t* data,
                             size_t count) {
    if (!validVoice(voice)) return false;
    // A new buffer replaces the old one whatever happens: on failure the
    // voice is absent.
    Voice fresh;
    bool ok = playableFormat(format) && count >= format.blockAlign && count <= kMaxVoiceBytes;
    if (ok) {
        const size_t frames = count / format.blockAlign;
        try {
            fresh.samples.assign(frames, 0.0f);
        } catch (const std::bad_alloc&) {
            ok = false;
        }
        if (ok && data) convertSamples(format, data, frames, fresh.samples.data());
        fresh.present = ok;
        fresh.format = format;
        fresh.rate = format.sampleRate;
    }
    // The old buffer, swapped into fresh, is freed after the lock is released.
    std::lock_guard lock(mutex_);
    std::swap(voices_[voice], fresh);
    return ok;
}

void VoiceMixer::releaseVoices() {
    std::array<Voice, kVoiceCount> released{};
    std::lock_guard lock(mutex_);
    std::swap(voices_, released);
}

void VoiceMixer::setBeepLooping(bool looping) {
    std::lock_guard lock(mutex_);
    beepLooping_ = looping;
}

// ---------------------------------------------------------------- read-outs

uint32_t VoiceMixer::voiceRate(int voice) const {
    std::lock_guard lock(mutex_);
    const Voice* v = liveVoice(voice);
    return v ? v->rate : 0;
}

int32_t VoiceMixer::voiceVolume(int voice) const {
    std::lock_guard lock(mutex_);
    const Voice* v = liveVoice(voice);
    return v ? v->volume : 0;
}

size_t VoiceMixer::voiceFrames(int voice) const {
    std::lock_guard lock(mutex_);
    const Voice* v = liveVoice(voice);
    return v ? v->samples.size() : 0;
}

bool VoiceMixer::voiceLooping(int voice) const {
    std::lock_guard lock(mutex_);
    const Voice* v = liveVoice(voice);
    return v && v->looping;
}

bool VoiceMixer::soundOn() const {
    std::lock_guard lock(mutex_);
    return soundOn_;
}

// ---------------------------------------------------------------- rendering

void VoiceMixer::convertSamples(const VoiceFormat& format, const uint8_t* data, size_t frames,
                                float* out) {
    const unsigned channels = format.channels;
    const float scale = 1.0f / static_cast<float>(channels);
    if (format.bitsPerSample == 8) {
        for (size_t i = 0; i < frames; ++i) {
            int sum = 0;
            for (unsigned c = 0; c < channels; ++c)
                sum += data[i * channels + c] - 128;
            out[i] = static_cast<float>(sum) * scale * (1.0f / 128.0f);
        }
    } else {
        for (size_t i = 0; i < frames; ++i) {
            int sum = 0;
            for (unsigned c = 0; c < channels; ++c) {
                const uint8_t* p = data + (i * channels + c) * 2;
                sum += static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
            }
            out[i] = static_cast<float>(sum) * scale * (1.0f / 32768.0f);
        }
    }
}

void VoiceMixer::mixVoice(Voice& v, float* accumulator, size_t count) {
    const size_t frames = v.samples.size();
    const uint64_t end = static_cast<uint64_t>(frames) << 32;
    const uint64_t step = (static_cast<uint64_t>(v.rate) << 32) / kOutputRate;
    const float* s = v.samples.data();
    const float gain = v.gain;
    uint64_t position = v.position < end ? v.position : 0;
    for (size_t i = 0; i < count; ++i) {
        const size_t index = static_cast<size_t>(position >> 32);
        const float fraction =
            static_cast<float>(static_cast<uint32_t>(position)) * (1.0f / 4294967296.0f);
        const float a = s[index];
        // Past the last sample a loop continues with its first one; a
        // single play fades into silence.
        const float b = index + 1 < frames ? s[index + 1] : (v.looping ? s[0] : 0.0f);
        accumulator[i] += (a + (b - a) * fraction) * gain;
        position += step;
        if (position >= end) {
            if (v.looping) {
                position %= end;
            } else {
                // A buffer played once stops at its end, rewound, ready to
                // be started again.
                v.playing = false;
                position = 0;
                break;
            }
        }
    }
    v.position = position;
}

void VoiceMixer::renderSamples(int16_t* out, size_t count) {
    std::array<float, kRenderChunk> accumulator;
    while (count > 0) {
        const size_t n = std::min(count, kRenderChunk);
        std::fill_n(accumulator.begin(), n, 0.0f);
        {
            std::lock_guard lock(mutex_);
            for (Voice& v : voices_)
                if (v.present && v.playing) mixVoice(v, accumulator.data(), n);
        }
        for (size_t i = 0; i < n; ++i)
            out[i] = toPcm16(accumulator[i]);
        out += n;
        count -= n;
    }
}

} // namespace kivrel
