// SPDX-License-Identifier: GPL-3.0-or-later
// Read-track images of every track of a header image (the input), built
// in place in the track buffer; the first ones are also read out through
// the data register.
#include "storage_fuzz_support.h"

using namespace kivrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::FuzzController c;
    if (!c.insert(0, std::vector<uint8_t>(data, data + size))) return 0;
    int throughPorts = 2;
    for (int cylinder : c.cylinders()) {
        c.placeHead(cylinder);
        const size_t length = c.fdc.trackImages().buildTrackImage(c.fdc.drives());
        fuzz::require(length >= 6144 && length <= disk::kTrackBufferSize);
        if (throughPorts-- <= 0) continue;
        // The controller's read track gives the same image, then the track back.
        c.fdc.drives().loadTrack(0);
        c.out(0x30, 0xE0);
        fuzz::require(c.readAll() == length);
        fuzz::require(!c.fdc.drives().trackBufferStale);
    }
    return 0;
}
