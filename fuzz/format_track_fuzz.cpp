// SPDX-License-Identifier: GPL-3.0-or-later
// Formatting: the input is the written track (up to 6,144 bytes) after a
// two-byte prefix choosing the image (raw, or a header image whose track 0
// has the given length). A failed format leaves the image untouched; a
// successful one changes only the track's bytes.
#include <algorithm>

#include "foundation/bytes.h"
#include "storage_fuzz_support.h"

using namespace kivrel;

namespace {
std::vector<uint8_t> headerImage(size_t trackLength) {
    std::vector<uint8_t> image(688 + trackLength + 64, 0xE5);
    std::memset(image.data(), 0, 688);
    image[27] = 0x30;
    putU32(image.data() + 32, 688);
    putU32(image.data() + 36, static_cast<uint32_t>(688 + trackLength));
    putU32(image.data() + 28, static_cast<uint32_t>(image.size()));
    // One sector record holding the whole track.
    putU16(image.data() + 688 + 4, 1);
    putU16(image.data() + 688 + 14,
           static_cast<uint16_t>(trackLength >= 16 ? trackLength - 16 : 0));
    return image;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    fuzz::FuzzController c;
    const bool raw = data[0] & 1;
    const size_t trackLength = 16 + (getU16(data) >> 1) % (disk::kTrackBufferSize + 200);
    if (!c.insert(0, raw ? std::vector<uint8_t>(327680, 0xE5) : headerImage(trackLength))) return 0;
    c.placeHead(raw ? data[1] % 82 : 0);
    const std::vector<uint8_t> before = c.memoryImage(0);
    const DriveState& drive = c.fdc.drives().drive(0);
    const size_t start = drive.trackFileOffset, length = drive.trackLength;

    std::memset(c.fdc.drives().trackBuffer.data(), 0x4E, 6144);
    std::memcpy(c.fdc.drives().trackBuffer.data(), data + 2, std::min<size_t>(size - 2, 6144));
    const bool formatted = c.fdc.trackImages().formatTrack(c.fdc.drives());
    const std::vector<uint8_t>& after = c.memoryImage(0);
    fuzz::require(after.size() == before.size());
    // Outside the track nothing changes; inside only after a format.
    fuzz::require(start + length <= after.size());
    fuzz::require(std::memcmp(after.data(), before.data(), start) == 0);
    fuzz::require(std::memcmp(after.data() + start + length, before.data() + start + length,
                              after.size() - start - length) == 0);
    if (!formatted)
        fuzz::require(std::memcmp(after.data() + start, before.data() + start, length) == 0);

    // The formatted track reads back through the controller.
    c.placeHead(drive.headPosition);
    for (int k = 0; k < 20; ++k) {
        c.out(0x30, 0xC0);
        uint8_t id[6] = {};
        int n = 0;
        while ((c.in(0x30) & 0x06) == 0x02 && n < 6)
            id[n++] = c.in(0x33);
        if (n != 6) break;
        c.out(0x31, id[0]);
        c.out(0x32, id[2]);
        c.out(0x30, 0x80);
        c.readAll();
    }
    return 0;
}
