// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontend/system_rom.h"

#include <filesystem>
#include <system_error>

#include "foundation/host_file.h"
#include "frontend/user_interface.h"
#include "machine/machine.h"
#include "rom/builtin_rom.h"

namespace kivrel {

namespace {
bool readPrefix(const std::string& path, size_t maxBytes, std::vector<uint8_t>& out) {
    out.assign(maxBytes, 0);
    size_t bytesRead = 0;
    if (!readFilePrefix(path, out.data(), maxBytes, &bytesRead)) {
        out.clear();
        return false;
    }
    out.resize(bytesRead);
    return true;
}

bool exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}
} // namespace

SystemRomChoice chooseSystemRom(const ProgramFiles& files, const std::string& explicitPath,
                                UserInterface& ui) {
    SystemRomChoice choice;
    std::string path = explicitPath;
    if (path.empty()) {
        const std::string found = files.findReadable(kSystemRomFileName);
        if (exists(found)) path = found;
    }
    if (!path.empty()) {
        if (!readPrefix(path, Machine::kSystemRomSize, choice.image)) {
            ui.showError(kRomMissingMessage);
            return choice;
        }
        choice.source = SystemRomSource::File;
        choice.path = path;
        return choice;
    }
    const std::span<const std::uint8_t> image = builtinSystemRom();
    choice.image.assign(image.begin(), image.end());
    choice.source = SystemRomSource::BuiltIn;
    return choice;
}

std::vector<uint8_t> readKanjiRom(const ProgramFiles& files, const std::string& path) {
    std::vector<uint8_t> image;
    readPrefix(path.empty() ? files.findReadable(kKanjiRomFileName) : path, Machine::kKanjiRomSize,
               image);
    return image;
}

} // namespace kivrel
