// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers of the sound tests: voices that record every command, a sound
// device that opens without playing, and measurements of rendered sound.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "frontend/sound_device.h"
#include "host/sound_voices.h"

namespace kivrel::test {

// Records each voice command as text ("rate 0 123", "volume 0 -728",
// "play 0", "stop 4", "write 4 2205", "replace 3 4096", ...) and keeps the
// data last written to each voice.
class RecordingVoices final : public SoundVoices {
  public:
    std::vector<std::string> log;
    std::array<std::vector<uint8_t>, kVoiceCount> data{};
    bool beepLooping = false;

    std::vector<std::string> take() {
        std::vector<std::string> out;
        out.swap(log);
        return out;
    }

    bool setVoiceRate(int v, uint32_t f) override { return note("rate " + num(v) + " " + num(f)); }
    bool setVoiceVolume(int v, int32_t vol) override {
        return note("volume " + num(v) + " " + num(vol));
    }
    bool playVoice(int v) override { return note("play " + num(v)); }
    bool stopVoice(int v) override { return note("stop " + num(v)); }
    bool writeVoice(int v, const uint8_t* d, size_t n) override {
        data[v].assign(d, d + n);
        return note("write " + num(v) + " " + num(static_cast<int64_t>(n)));
    }
    bool replaceVoice(int v, const uint8_t* d, size_t n) override {
        data[v].assign(d, d + n);
        return note("replace " + num(v) + " " + num(static_cast<int64_t>(n)));
    }
    void pauseVoices() override { note("pause"); }
    void resumeVoices(uint8_t mask) override { note("resume " + num(mask)); }
    bool voicePlaying(int) const override { return false; }
    bool voicePresent(int) const override { return true; }
    bool createVoice(int v, const VoiceFormat&, const uint8_t*, size_t n) override {
        return note("create " + num(v) + " " + num(static_cast<int64_t>(n)));
    }
    void releaseVoices() override { note("release"); }
    void setBeepLooping(bool looping) override { beepLooping = looping; }
    void renderSamples(int16_t* out, size_t count) override {
        for (size_t i = 0; i < count; ++i)
            out[i] = 0;
    }

  private:
    static std::string num(int64_t v) { return std::to_string(v); }
    bool note(std::string text) {
        log.push_back(std::move(text));
        return true;
    }
};

// A device that opens (or refuses to) and plays nothing.
class SilentDevice final : public SoundDevice {
  public:
    bool opens = true;
    bool open = false;
    bool openDevice(SampleSource&) override { return open = opens; }
    void closeDevice() override { open = false; }
};

// Frequency in Hz from the rising zero crossings of a signal, with a
// hysteresis band so that silence and small ripples do not count.
double crossingFrequency(std::span<const int16_t> samples, uint32_t sampleRate,
                         int threshold = 1000);
// Root mean square of the samples, in full-scale units (1.0 = 32768).
double rms(std::span<const int16_t> samples);
// The ratio of two levels in decibels.
double decibels(double level, double reference);

// Reads a mono 16-bit WAV file written by the WAV sink.
std::vector<int16_t> readPcm16Wav(const std::string& path);
void writeFile(const std::string& path, std::span<const uint8_t> bytes);

} // namespace kivrel::test
