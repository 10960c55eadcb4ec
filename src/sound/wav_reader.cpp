// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/wav_reader.h"

#include <algorithm>
#include <cstring>

#include "foundation/bytes.h"

namespace kivrel {

namespace {

constexpr size_t kChunkHeaderSize = 8;
// WAVEFORMATEX without its extra bytes: tag, channels, rate, byte rate,
// block alignment, bits per sample, extra size.
constexpr size_t kWaveFormatSize = 18;
constexpr uint16_t kFormatPcm = 1;

bool hasId(const uint8_t* p, const char* id) {
    return std::memcmp(p, id, 4) == 0;
}

// The offset of the chunk after the one at offset with the given size;
// chunks are padded to an even length. 64-bit so no size can wrap.
uint64_t nextChunk(uint64_t offset, uint32_t size) {
    return offset + kChunkHeaderSize + size + (size & 1u);
}

} // namespace

bool parseWav(std::span<const uint8_t> file, WavSound& sound) {
    const uint8_t* bytes = file.data();
    const uint64_t size = file.size();

    // The first RIFF chunk of form type WAVE.
    uint64_t riff = 0;
    bool found = false;
    while (riff + kChunkHeaderSize <= size) {
        const uint32_t chunkSize = getU32(bytes + riff + 4);
        if (hasId(bytes + riff, "RIFF") && riff + 12 <= size && hasId(bytes + riff + 8, "WAVE")) {
            found = true;
            break;
        }
        riff = nextChunk(riff, chunkSize);
    }
    if (!found) return false;
    const uint64_t riffEnd = std::min<uint64_t>(nextChunk(riff, getU32(bytes + riff + 4)), size);

    // The chunk following the form type is the format chunk.
    const uint64_t format = riff + 12;
    if (format + kChunkHeaderSize + kWaveFormatSize > size) return false;
    const uint8_t* f = bytes + format + kChunkHeaderSize;
    if (getU16(f) != kFormatPcm) return false;
    sound.format.channels = getU16(f + 2);
    sound.format.sampleRate = getU32(f + 4);
    sound.byteRate = getU32(f + 8);
    sound.format.blockAlign = getU16(f + 12);
    sound.format.bitsPerSample = getU16(f + 14);

    // The data chunk, searched among the chunks after the format chunk.
    for (uint64_t chunk = nextChunk(format, getU32(bytes + format + 4));
         chunk + kChunkHeaderSize <= riffEnd; chunk = nextChunk(chunk, getU32(bytes + chunk + 4))) {
        if (!hasId(bytes + chunk, "data")) continue;
        const uint64_t start = chunk + kChunkHeaderSize;
        const uint32_t length = getU32(bytes + chunk + 4);
        if (start + length > size) return false;
        sound.data.assign(bytes + start, bytes + start + length);
        return true;
    }
    return false;
}

} // namespace kivrel
