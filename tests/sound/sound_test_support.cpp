// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound_test_support.h"

#include <cmath>
#include <fstream>
#include <stdexcept>

#include "sound/wav_reader.h"
#include "support/test_machine.h"

namespace kivrel::test {

double crossingFrequency(std::span<const int16_t> samples, uint32_t sampleRate, int threshold) {
    bool below = false;
    size_t first = 0, last = 0, count = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (samples[i] < -threshold) {
            below = true;
        } else if (below && samples[i] > threshold) {
            below = false;
            if (count == 0) first = i;
            last = i;
            ++count;
        }
    }
    if (count < 2) return 0.0;
    return static_cast<double>(count - 1) * sampleRate / static_cast<double>(last - first);
}

double rms(std::span<const int16_t> samples) {
    if (samples.empty()) return 0.0;
    double sum = 0.0;
    for (int16_t s : samples)
        sum += (s / 32768.0) * (s / 32768.0);
    return std::sqrt(sum / samples.size());
}

double decibels(double level, double reference) {
    return 20.0 * std::log10(level / reference);
}

std::vector<int16_t> readPcm16Wav(const std::string& path) {
    const std::vector<uint8_t> bytes = readBinary(path);
    WavSound sound;
    if (!parseWav(bytes, sound) || sound.format.bitsPerSample != 16 || sound.format.channels != 1)
        throw std::runtime_error("not a mono 16-bit WAV file: " + path);
    std::vector<int16_t> out(sound.data.size() / 2);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<int16_t>(sound.data[2 * i] | (sound.data[2 * i + 1] << 8));
    return out;
}

void writeFile(const std::string& path, std::span<const uint8_t> bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

} // namespace kivrel::test
