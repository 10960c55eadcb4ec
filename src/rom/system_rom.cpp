#include "rom/system_rom.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/machine.h"
#include "rom/builtin_rom.h"

namespace kivrel {

SystemRomChoice selectSystemRom(Machine& machine, const ProgramFiles& files,
                                const std::string& explicitPath) {
    SystemRomChoice choice;
    std::string path = explicitPath;
    if (path.empty()) {
        const std::string found = files.findReadable(MemoryMap::kRomFileName);
        std::error_code ec;
        if (std::filesystem::exists(found, ec)) path = found;
    }
    if (!path.empty()) {
        if (!machine.loadSystemRom(path)) return choice;
        choice.source = SystemRomSource::File;
        choice.path = path;
        return choice;
    }
    const std::span<const std::uint8_t> image = builtinSystemRom();
    uint8_t* rom = machine.memory.rom();
    std::fill_n(rom, MemoryMap::kRomSize, 0);
    std::copy_n(image.begin(), std::min(image.size(), MemoryMap::kRomSize), rom);
    choice.source = SystemRomSource::BuiltIn;
    return choice;
}

} // namespace kivrel
