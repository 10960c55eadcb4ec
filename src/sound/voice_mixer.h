// SPDX-License-Identifier: GPL-3.0-or-later
// The software mixer behind the eight sound voices.
//
// Each voice holds its samples converted to mono floating point. Rendering
// steps through every playing voice at its own rate with a 32.32 fixed-point
// position, interpolates linearly between neighbouring samples, scales by
// the voice's gain and adds the voices up; the sum passes a soft limiter
// (linear up to 0.8 of full scale, then bending towards full scale) so that
// several loud voices never wrap or clip hard.
//
// Threads: the emulation issues voice commands, the audio device renders.
// One mutex guards the voices; a command holds it only for its own work and
// rendering holds it for one chunk of at most kRenderChunk samples at a time
// (a few microseconds), so neither side waits long for the other.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "host/sound_voices.h"

namespace kivrel {

class VoiceMixer final : public SoundVoices {
  public:
    static constexpr size_t kRenderChunk = 256;
    // Playback rates a voice accepts, as the host sound buffers did.
    static constexpr uint32_t kMinRate = 100;
    static constexpr uint32_t kMaxRate = 100000;
    // The largest voice buffer, in bytes: far more than any disk sound.
    static constexpr size_t kMaxVoiceBytes = 16u << 20;
    static constexpr int32_t kSilentVolume = -10000;

    VoiceMixer() = default;
    VoiceMixer(const VoiceMixer&) = delete;
    VoiceMixer& operator=(const VoiceMixer&) = delete;

    bool setVoiceRate(int voice, uint32_t frequency) override;
    bool setVoiceVolume(int voice, int32_t volume) override;
    bool playVoice(int voice) override;
    bool stopVoice(int voice) override;
    bool writeVoice(int voice, const uint8_t* data, size_t count) override;
    bool replaceVoice(int voice, const uint8_t* data, size_t count) override;
    void pauseVoices() override;
    void resumeVoices(uint8_t voiceMask) override;
    bool voicePlaying(int voice) const override;
    bool voicePresent(int voice) const override;

    bool createVoice(int voice, const VoiceFormat& format, const uint8_t* data,
                     size_t count) override;
    void releaseVoices() override;
    void setBeepLooping(bool looping) override;

    void renderSamples(int16_t* out, size_t count) override;

    // Read-outs for tests and the debugger; 0 for an absent voice.
    uint32_t voiceRate(int voice) const;  // current playback rate in samples per second
    int32_t voiceVolume(int voice) const; // hundredths of a decibel
    size_t voiceFrames(int voice) const;  // sample frames in the buffer
    bool voiceLooping(int voice) const;
    bool soundOn() const;

    // The playback rate setVoiceRate gives for a tone frequency; 0 for f = 0.
    static uint32_t rateForFrequency(uint32_t frequency);
    // Linear gain of a volume in hundredths of a decibel.
    static float gainForVolume(int32_t volume);

  private:
    struct Voice {
        bool present = false;
        VoiceFormat format;
        std::vector<float> samples; // mono, -1 to 1
        uint32_t rate = 0;          // current playback rate; the format's own rate at creation
        int32_t volume = 0;
        float gain = 1.0f;
        bool playing = false;
        bool looping = false;
        uint64_t position = 0; // 32.32 fixed point, in sample frames
    };

    static bool validVoice(int voice) { return voice >= 0 && voice < kVoiceCount; }
    Voice* liveVoice(int voice);
    const Voice* liveVoice(int voice) const;
    bool playLocked(int voice);
    bool createLocked(int voice, const VoiceFormat& format, const uint8_t* data, size_t count);
    static void convertSamples(const VoiceFormat& format, const uint8_t* data, size_t frames,
                               float* out);
    static void mixVoice(Voice& voice, float* accumulator, size_t count);

    mutable std::mutex mutex_;
    std::array<Voice, kVoiceCount> voices_{};
    bool soundOn_ = true;
    bool beepLooping_ = false;
};

} // namespace kivrel
