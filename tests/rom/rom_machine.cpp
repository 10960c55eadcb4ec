// SPDX-License-Identifier: GPL-3.0-or-later
#include "rom_machine.h"

#include <algorithm>

#include "rom/builtin_rom.h"

namespace kivrel::test {

RomMachine::RomMachine() {
    files_.attach(*tm_.machine);
    const auto image = builtinSystemRom();
    tm_.bootRom(std::vector<uint8_t>(image.begin(), image.end()));
}

TestServices RomMachine::services() {
    TestServices services;
    services.disks = &files_;
    return services;
}

void RomMachine::insertDisk(int drive, const std::string& path, bool protect) {
    if (!files_.insert(drive, path, protect)) files_.eject(drive);
}

void RomMachine::type(const std::string& text) {
    tm_.machine->paste(text);
}

void RomMachine::run(int frames) {
    for (int i = 0; i < frames; ++i)
        tm_.runFrame();
}

bool RomMachine::runUntilPrompt(int maxFrames) {
    MachineCore& m = *tm_;
    for (int i = 0; i < maxFrames; ++i) {
        m.runFrame();
        const uint8_t row = m.memory.ram()[0xFC0B];
        const uint8_t column = m.memory.ram()[0xFC0A];
        const std::vector<std::string> rows = screen();
        if (!m.paste.running() && row < rows.size() && rows[row] == "*" && column == 2) return true;
    }
    return false;
}

uint16_t RomMachine::cellAt(int row, int column) const {
    const uint8_t* ram = tm_->memory.ram();
    const int start = ram[kScreenStart] | (ram[kScreenStart + 1] << 8);
    return static_cast<uint16_t>((start + row * 80 + column) & 2047);
}

std::vector<std::string> RomMachine::screen() const {
    const uint8_t* cram = tm_->video.cram();
    std::vector<std::string> rows;
    for (int row = 0; row < 25; ++row) {
        std::string line;
        for (int column = 0; column < 80; ++column)
            line += static_cast<char>(cram[cellAt(row, column)]);
        line.erase(line.find_last_not_of(' ') + 1);
        rows.push_back(line);
    }
    return rows;
}

std::string RomMachine::screenText() const {
    std::string text;
    for (const std::string& row : screen())
        text += row + "\n";
    return text;
}

std::vector<uint8_t> bootSector(const BootHeader& header) {
    std::vector<uint8_t> sector(256, 0);
    std::copy(header.signature.begin(), header.signature.end(), sector.begin());
    sector[6] = header.version;
    sector[7] = header.count;
    sector[8] = static_cast<uint8_t>(header.load);
    sector[9] = static_cast<uint8_t>(header.load >> 8);
    sector[10] = static_cast<uint8_t>(header.entry);
    sector[11] = static_cast<uint8_t>(header.entry >> 8);
    std::copy_n(header.title.begin(), std::min<size_t>(header.title.size(), 32),
                sector.begin() + 16);
    return sector;
}

std::vector<uint8_t> bootImage(const BootHeader& header, const std::vector<uint8_t>& program) {
    std::vector<uint8_t> image(70 * 16 * 256, 0);
    const std::vector<uint8_t> sector = bootSector(header);
    std::copy(sector.begin(), sector.end(), image.begin());
    std::copy_n(program.begin(), std::min(program.size(), image.size() - 256), image.begin() + 256);
    return image;
}

} // namespace kivrel::test
