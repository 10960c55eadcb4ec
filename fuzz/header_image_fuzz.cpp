// SPDX-License-Identifier: GPL-3.0-or-later
// Header-image insertion, track loading and sector search: the input is a
// disk image. Every track is loaded; read address walks its records, every
// ID found is read and written back through the controller's ports, and a
// multi-sector read runs from record 1.
#include <algorithm>

#include "storage_fuzz_support.h"

using namespace kivrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::FuzzController c;
    if (!c.insert(0, std::vector<uint8_t>(data, data + size))) return 0;
    const size_t imageSize = c.memoryImage(0).size();
    for (int cylinder : c.cylinders()) {
        c.placeHead(cylinder);
        const int sectors = std::min(c.fdc.drives().trackBuffer[4] + 1, 24);
        for (int k = 0; k < sectors; ++k) {
            c.out(0x30, 0xC0); // read address
            uint8_t id[6] = {};
            int n = 0;
            while ((c.in(0x30) & 0x06) == 0x02 && n < 6)
                id[n++] = c.in(0x33);
            if (n != 6) continue;
            c.out(0x31, id[0]);
            c.out(0x32, id[2]);
            const uint8_t side = id[1] & 1 ? 0x08 : 0x00;
            c.out(0x30, static_cast<uint8_t>(0x82 | side)); // read sector, compare side
            c.readAll();
            c.out(0x30, static_cast<uint8_t>(0xA2 | side)); // write sector
            c.writeAll(static_cast<uint8_t>(k));
            fuzz::require(c.memoryImage(0).size() == imageSize);
            c.checkTrack();
        }
        c.out(0x31, static_cast<uint8_t>(cylinder)); // every sector from record 1 on
        c.out(0x32, 1);
        c.out(0x30, 0x90);
        c.readAll();
    }
    return 0;
}
