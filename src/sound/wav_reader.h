// SPDX-License-Identifier: GPL-3.0-or-later
// Reader of PCM RIFF WAVE files, for the disk sound effects.
//
// The reader follows the rules the sound start-up depends on:
//   - the first RIFF chunk of form type "WAVE" in the file is used (other
//     top-level chunks before it are skipped);
//   - the chunk right after the form type is taken as the format chunk
//     whatever its name; 18 bytes of format are read from its start (a
//     16-byte "fmt " chunk is followed by the next chunk's header, so this
//     only fails when the file ends early); the format tag must be 1 (PCM);
//   - the "data" chunk is searched among the following chunks of the RIFF
//     form and read whole; a chunk that claims more bytes than the file has
//     is a failure.
// Every offset and length taken from the file is checked against the
// file's size before it is used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "host/sound_voices.h"

namespace kivrel {

struct WavSound {
    VoiceFormat format;        // channels, rate, bits and block alignment as stored
    uint32_t byteRate = 0;     // as stored; not used for playback
    std::vector<uint8_t> data; // the whole "data" chunk
};

// A sound effect file larger than this is not read (disk sounds are short).
inline constexpr size_t kMaxWavFileBytes = 32u << 20;

// Parses a whole file held in memory; false when it breaks the rules above.
bool parseWav(std::span<const uint8_t> file, WavSound& sound);

} // namespace kivrel
