// The eight host sound voices the machine plays through: 0-3 the PSG
// channels, 4 and 7 the beeper, 5 the disk seek sound, 6 the disk
// read/write sound. Every operation does nothing and reports failure when
// there is no sound device or the voice is absent.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kivrel {

class SoundVoices {
public:
    virtual ~SoundVoices() = default;
    // Rate for a tone frequency f in Hz: f * 22050 / 880, bounded to
    // 100-100000 samples per second; f = 0 restores the buffer's own rate.
    virtual bool setVoiceRate(int voice, uint32_t frequency) = 0;
    // Volume in hundredths of a decibel, 0 or negative.
    virtual bool setVoiceVolume(int voice, int32_t volume) = 0;
    virtual bool playVoice(int voice) = 0;
    // Stops a playing voice and rewinds it.
    virtual bool stopVoice(int voice) = 0;
    // Copies count bytes of 8-bit unsigned samples into the voice from offset 0.
    virtual bool writeVoice(int voice, const uint8_t* data, size_t count) = 0;
    // Replaces the voice with a new 22050 Hz buffer holding the data.
    virtual bool replaceVoice(int voice, const uint8_t* data, size_t count) = 0;
    virtual void pauseVoices() = 0;
    virtual void resumeVoices() = 0;
    virtual bool voicePlaying(int voice) const = 0;
    // The voice exists (sound started and its buffer created).
    virtual bool voicePresent(int voice) const = 0;
};

} // namespace kivrel
