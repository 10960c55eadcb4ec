// SPDX-License-Identifier: GPL-3.0-or-later
// kivrel-disk info on arbitrary image bytes: the drives take the image, and
// the report walks every track table entry, every sector record and the
// boot header; then the first sectors are read through the same search
// that put and get use.
#include <cstdint>
#include <vector>

#include "disk_image.h"
#include "disk_tool.h"

using namespace kivrel::disktool;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    DiskImage image;
    std::string error;
    if (!image.adopt(std::vector<uint8_t>(data, data + size), error)) return 0;
    imageReport(image, "fuzz");
    for (int track = 0; track < 3; ++track)
        for (int sector = 1; sector <= 3; ++sector)
            if (const auto place = image.findSector(track, sector)) image.read(*place);
    return 0;
}
