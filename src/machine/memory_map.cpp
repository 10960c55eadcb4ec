// SPDX-License-Identifier: GPL-3.0-or-later
#include "machine/memory_map.h"

#include <algorithm>

namespace kivrel {

MemoryMap::MemoryMap()
    : ram_(std::make_unique<uint8_t[]>(kRamSize)), rom_(std::make_unique<uint8_t[]>(kRomSize)) {
    for (int page = 0; page < 4; ++page) {
        pages_.read[page] = ram_.get() + page * 0x4000;
        pages_.write[page] = ram_.get() + page * 0x4000;
    }
    mapRom(true);
}

void MemoryMap::mapRom(bool enabled) {
    pages_.read[0] = enabled ? rom_.get() : ram_.get();
}

void MemoryMap::reset() {
    std::fill_n(ram_.get(), kRamSize, 0);
}

void MemoryMap::loadSystemRom(std::span<const uint8_t> image) {
    std::fill_n(rom_.get(), kRomSize, 0);
    std::copy_n(image.begin(), std::min(image.size(), kRomSize), rom_.get());
}

} // namespace kivrel
