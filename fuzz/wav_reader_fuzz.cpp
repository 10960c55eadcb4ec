// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target: any bytes as a disk sound WAV file. A file the reader
// accepts is also made into a voice and played, as the sound start-up does.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "sound/voice_mixer.h"
#include "sound/wav_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kivrel::WavSound sound;
    if (!kivrel::parseWav(std::span<const uint8_t>(data, size), sound)) return 0;
    kivrel::VoiceMixer mixer;
    if (!mixer.createVoice(5, sound.format, sound.data.data(), sound.data.size())) return 0;
    mixer.playVoice(5);
    std::array<int16_t, 512> out{};
    mixer.renderSamples(out.data(), out.size());
    return 0;
}
