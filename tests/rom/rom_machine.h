// SPDX-License-Identifier: GPL-3.0-or-later
// A whole machine running Kivrel's built-in ROM, for the ROM's tests: typed
// input through the paste path, the text screen read back from CRAM, and
// Kivrel boot disks built by the test, in files the drives write back to.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frontend/disk_files.h"
#include "support/test_machine.h"

namespace kivrel::test {

// Addresses of the ROM's documented work area.
constexpr uint16_t kBootDrive = 0xFC07;
constexpr uint16_t kScreenStart = 0xFC0C;

class RomMachine {
  public:
    RomMachine();
    MachineCore& operator*() { return *tm_; }
    MachineCore* operator->() { return tm_.core; }
    RecordingUserInterface& ui() { return tm_.ui; }

    // Inserts the image file as start-up does: a file that cannot be
    // inserted leaves the drive empty.
    void insertDisk(int drive, const std::string& path, bool protect = false);
    void ejectDisk(int drive) { files_.eject(drive); }
    // Types the UTF-8 text through the paste path (as --type does).
    void type(const std::string& text);
    void run(int frames);
    // Runs until the monitor waits at an empty prompt with nothing left to
    // type; false when that does not happen within maxFrames.
    bool runUntilPrompt(int maxFrames = 1200);

    // The 25 text rows as shown, trailing blanks cut; bytes as in CRAM.
    std::vector<std::string> screen() const;
    // The rows joined with newlines.
    std::string screenText() const;
    // The cell address of row, column as shown.
    uint16_t cellAt(int row, int column) const;

  private:
    TestServices services();

    Settings settings_;
    DiskFiles files_{settings_, {}};
    TestMachine tm_{services()};
};

// A Kivrel boot header in a 256-byte sector.
struct BootHeader {
    std::string signature = "KIVREL";
    uint8_t version = 1;
    uint8_t count = 1;
    uint16_t load = 0x8000;
    uint16_t entry = 0x8000;
    std::string title;
};
std::vector<uint8_t> bootSector(const BootHeader& header);
// A 70-track raw image: the header in track 0, sector 1, the program from
// sector 2 on.
std::vector<uint8_t> bootImage(const BootHeader& header, const std::vector<uint8_t>& program);

} // namespace kivrel::test
