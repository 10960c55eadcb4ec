// SPDX-License-Identifier: GPL-3.0-or-later
// The eight sound voices the machine plays through; a software mixer
// (voice_mixer.h) renders their mix for the host's sound device.
//
// Voices: 0-2 the PSG tone channels, 3 the PSG noise channel, 4 and 7 the
// beeper (used alternately), 5 the disk seek sound, 6 the disk read/write
// sound. A voice is a fixed buffer of samples that can be filled, started
// once or looping, stopped, and given a playback rate and a volume. Every
// voice operation does nothing and reports failure when the voice is absent
// (no sound, its creation failed, or its WAV file is missing).
//
// The voices are used from the emulation thread; the host's device pulls
// the mix from its own thread. An implementation keeps each operation short so the
// emulation never waits long for the device.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/machine_sinks.h"

namespace kivrel {

// The sample format of a voice buffer: PCM, 8-bit unsigned (silence 128) or
// 16-bit signed little-endian, interleaved channels.
struct VoiceFormat {
    uint16_t channels = 1;
    uint32_t sampleRate = 22050;
    uint16_t bitsPerSample = 8;
    uint16_t blockAlign = 1; // bytes per sample frame: channels × bits / 8

    // The format of every voice but the two disk effects.
    static constexpr VoiceFormat common() { return {}; }
};

class SoundVoices : public SampleSource {
  public:
    static constexpr int kVoiceCount = 8;

    virtual ~SoundVoices() = default;

    // ---- voice operations (the emulation thread) ----
    // Rate for a tone frequency f in Hz: f × 22050 / 880 (32-bit, multiply
    // first), bounded to 100-100000 samples per second; f = 0 restores the
    // buffer's own rate.
    virtual bool setVoiceRate(int voice, uint32_t frequency) = 0;
    // Volume in hundredths of a decibel: 0 is full level, -10000 and below silence.
    virtual bool setVoiceVolume(int voice, int32_t volume) = 0;
    // Starts a voice while sound is on: voices 0-3 loop from their current
    // position; 4 and 7 loop in beep looping mode and play once otherwise;
    // 5 plays once and 6 loops, neither restarted while it still plays.
    virtual bool playVoice(int voice) = 0;
    // Stops a playing voice and rewinds it.
    virtual bool stopVoice(int voice) = 0;
    // Copies count bytes of samples in the voice's format into it from offset 0.
    virtual bool writeVoice(int voice, const uint8_t* data, size_t count) = 0;
    // Replaces the voice with a new buffer of count bytes in the common
    // format holding the data; the voice is absent when that fails.
    virtual bool replaceVoice(int voice, const uint8_t* data, size_t count) = 0;
    // Turns sound off: stops every voice without rewinding; no voice starts
    // until resumeVoices.
    virtual void pauseVoices() = 0;
    // Turns sound on and plays each voice whose bit (1 << voice) is set in
    // the mask, in voice order.
    virtual void resumeVoices(uint8_t voiceMask) = 0;
    virtual bool voicePlaying(int voice) const = 0;
    virtual bool voicePresent(int voice) const = 0;

    // ---- start-up and release ----
    // Creates a voice of count bytes in the given format holding the data
    // (silence where data is null). False, with the voice absent, when the
    // format or size cannot be played.
    virtual bool createVoice(int voice, const VoiceFormat& format, const uint8_t* data,
                             size_t count) = 0;
    // Stops and releases every voice.
    virtual void releaseVoices() = 0;
    // How playVoice starts the beeper voices: looping (the BeepMode setting) or once.
    virtual void setBeepLooping(bool looping) = 0;

    // ---- the device side: renderSamples (SampleSource) renders the mix
    // and advances every playing voice by that time ----
};

} // namespace kivrel
