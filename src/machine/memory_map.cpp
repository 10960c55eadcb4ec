#include "machine/memory_map.h"

#include <algorithm>

#include "foundation/host_file.h"
#include "host/user_interface.h"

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

bool MemoryMap::loadSystemRom(const std::string& path, UserInterface& ui) {
    std::fill_n(rom_.get(), kRomSize, 0);
    if (!readFilePrefix(path, rom_.get(), kRomSize, nullptr)) {
        ui.showError("Shadow ROM イメージが見つかりません。");
        return false;
    }
    return true;
}

} // namespace kivrel
