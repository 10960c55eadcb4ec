// SPDX-License-Identifier: GPL-3.0-or-later
// Booting with the built-in ROM: a Kivrel boot disk loads and runs, and
// every disk that cannot be booted gives one line and the monitor, never a
// hang and never a changed image.
#include <gtest/gtest.h>

#include <algorithm>

#include "rom_machine.h"
#include "storage/disk_fixtures.h"

namespace kivrel {
namespace {

using test::BootHeader;
using test::RomMachine;

std::vector<uint8_t> bootProgram() {
    return test::readBinary(KIVREL_Z80_DIR "/boot_program.bin");
}

// Rounds up to whole 256-byte sectors: a 4700-byte program needs (4700 + 255) / 256 = 19. The cast
// keeps only the low byte, because the header's count is one byte.
uint8_t sectorsOf(const std::vector<uint8_t>& program) {
    return static_cast<uint8_t>((program.size() + 255) / 256);
}

// Returns rows.size() when the line is absent, so callers assert the index is below that before
// reading the rows after it.
size_t lineIndex(const std::vector<std::string>& rows, const std::string& line) {
    return static_cast<size_t>(std::find(rows.begin(), rows.end(), line) - rows.begin());
}

TEST(RomBoot, LoadsTheProgramNamedByTheHeaderAndRunsIt) {
    const std::vector<uint8_t> program = bootProgram();
    ASSERT_EQ(sectorsOf(program), 19); // it reaches into track 1
    BootHeader header;
    header.count = sectorsOf(program);
    header.title = std::string("TEST DISK \xB6\xC5");
    test::TempDir dir;
    const std::string a = dir.file("boot.1dd");
    // The image is kept so the disk file can be compared after booting, which must not write to
    // it.
    const std::vector<uint8_t> image = test::bootImage(header, program);
    test::writeFile(a, image);

    RomMachine rm;
    rm.insertDisk(0, a);
    // Fails, showing the screen text, if the monitor prompt never appears, so a hang cannot pass.
    ASSERT_TRUE(rm.runUntilPrompt()) << rm.screenText();
    const std::vector<std::string> rows = rm.screen();
    // The boot line is found by its text, not by a fixed row, and the following rows are checked
    // relative to it.
    const size_t booting = lineIndex(rows, "Drive A: booting \"TEST DISK \xB6\xC5\"");
    ASSERT_LT(booting, rows.size()) << rm.screenText();
    EXPECT_EQ(rows[booting + 1], "Hello from the boot disk");
    EXPECT_EQ(rows[booting + 3], "The boot program returned to the ROM.");
    EXPECT_EQ(rows[booting + 4], "Monitor: H for help.");

    const uint8_t* ram = rm->memory.ram();
    // The default header loads at 0x8000, the address the "255 sectors" case below names.
    EXPECT_TRUE(std::equal(program.begin(), program.end(), ram + 0x8000));
    EXPECT_EQ(ram[test::kBootDrive], 0);
    // What the program found: drive A in A; the call table's read of
    // track 0, sector 1 without an error, HL after the sector, no sector left.
    EXPECT_EQ(ram[0x9F00], 0);
    // Only the status bits in mask 0x9C must be clear after the read.
    EXPECT_EQ(ram[0x9F01] & 0x9C, 0);
    EXPECT_EQ(ram[0x9F02], 0);
    // The sector read into 0xA000 leaves HL at 0xA000 + 256 = 0xA100.
    EXPECT_EQ(ram[0x9F03] | (ram[0x9F04] << 8), 0xA100);
    EXPECT_EQ(ram[0x9F05], 0);
    // The sector read was track 0, sector 1, the header sector, so it equals the image's first 256
    // bytes.
    EXPECT_TRUE(std::equal(image.begin(), image.begin() + 256, ram + 0xA000));
    // The header stays at FE00 for the program.
    EXPECT_TRUE(std::equal(image.begin(), image.begin() + 256, ram + 0xFE00));
    EXPECT_EQ(test::readFile(a), image);
}

// With only drive B loaded, the automatic boot reports drive A empty. Typing "b b" at the monitor
// then boots B, and the drive number 1 appears both where the program stored it and at kBootDrive.
TEST(RomBoot, TheMonitorBootsEitherDrive) {
    const std::vector<uint8_t> program = bootProgram();
    BootHeader header;
    header.count = sectorsOf(program);
    test::TempDir dir;
    test::writeFile(dir.file("b.1dd"), test::bootImage(header, program));
    RomMachine rm;
    rm.insertDisk(1, dir.file("b.1dd"));
    ASSERT_TRUE(rm.runUntilPrompt());
    EXPECT_NE(rm.screenText().find("No disk in drive A.\n"), std::string::npos);
    rm.type("b b\r");
    ASSERT_TRUE(rm.runUntilPrompt());
    EXPECT_NE(rm.screenText().find("Drive B: booting \"\"\nHello from the boot disk\n"),
              std::string::npos)
        << rm.screenText();
    EXPECT_EQ(rm->memory.ram()[0x9F00], 1);
    EXPECT_EQ(rm->memory.ram()[test::kBootDrive], 1);
}

// A boot program that uses every entry of the call table.
TEST(RomBoot, TheCallTableServesBootPrograms) {
    const std::vector<uint8_t> program = test::readBinary(KIVREL_Z80_DIR "/call_table.bin");
    BootHeader header;
    header.count = sectorsOf(program);
    test::TempDir dir;
    test::writeFile(dir.file("a.1dd"), test::bootImage(header, program));
    const std::string b = dir.file("b.1dd");
    // Drive B gives the program a disk to write and read back. Its file is compared at the end
    // against the same raw image with the one written sector changed.
    test::writeFile(b, test::makeRawImage(70));
    RomMachine rm;
    rm.insertDisk(0, dir.file("a.1dd"));
    rm.insertDisk(1, b);
    // Runs until the program shows its key prompt on row 4 and waits. Typing "q" then lets it
    // finish.
    rm.run(40);
    EXPECT_EQ(rm.screen()[4], "Press a key:") << rm.screenText();
    rm.type("q");
    ASSERT_TRUE(rm.runUntilPrompt()) << rm.screenText();

    const std::vector<std::string> rows = rm.screen();
    EXPECT_EQ(rows[3], "          green 5A!");
    // The byte 2048 past a cell in CRAM is checked: 0x02 where "green" begins at column 10 of row
    // 3, and 0x07 at the start of row 4.
    EXPECT_EQ(rm->video.cram()[2048 + rm.cellAt(3, 10)], 0x02);
    EXPECT_EQ(rm->video.cram()[2048 + rm.cellAt(4, 0)], 0x07);
    EXPECT_EQ(rows[5], "Monitor: H for help.");
    const uint8_t* ram = rm->memory.ram();
    EXPECT_EQ(ram[0x9F00] | (ram[0x9F01] << 8), 10); // WAITFRAMES 10
    EXPECT_EQ(ram[0x9F03], 0);                       // SCANKEY: A = 0
    // Bit 6 (0x40) of the stored F register is the Z flag.
    EXPECT_NE(ram[0x9F02] & 0x40, 0);                // with Z
    EXPECT_EQ(ram[0x9F04], 'q');                     // GETKEY
    EXPECT_EQ(ram[0x9F05], 0);                       // WRITESEC without an error
    EXPECT_EQ(ram[0x9F06], 0);                       // READSEC without an error
    EXPECT_EQ(ram[0x9F07], 1);                       // BC, DE, HL kept
    EXPECT_TRUE(std::all_of(ram + 0xA000, ram + 0xA100, [](uint8_t v) { return v == 0xC3; }));
    std::vector<uint8_t> expected = test::makeRawImage(70);
    // The program's sector of 0xC3 bytes is expected at offset (5 * 16 + 6) * 256 = 22016. Every
    // other byte of drive B must be unchanged.
    std::fill_n(expected.begin() + (5 * 16 + 6) * 256, 256, 0xC3);
    EXPECT_EQ(test::readFile(b), expected);
}

// The header names a program that ends right at the work area: accepted.
TEST(RomBoot, AProgramMayEndRightBelowTheWorkArea) {
    // 12 sectors from 0xF000 take 0xC00 bytes and end at 0xFBFF, one byte below 0xFC00. The entry
    // is that last byte, which holds the RET.
    BootHeader header;
    header.count = 12;
    header.load = 0xF000;
    header.entry = 0xFBFF;
    std::vector<uint8_t> program(12 * 256, 0);
    program.back() = 0xC9; // RET at FBFF
    test::TempDir dir;
    test::writeFile(dir.file("a.1dd"), test::bootImage(header, program));
    RomMachine rm;
    rm.insertDisk(0, dir.file("a.1dd"));
    ASSERT_TRUE(rm.runUntilPrompt());
    EXPECT_NE(rm.screenText().find("The boot program returned to the ROM."), std::string::npos)
        << rm.screenText();
}

TEST(RomBoot, DisksThatCannotBootGiveOneLineAndTheMonitor) {
    struct Case {
        const char* name;
        std::vector<uint8_t> image; // empty: no disk
        const char* line;
    };
    // Builds an image from a default header changed by the given lambda, with a one-byte RET
    // program unless another is passed.
    const auto withHeader = [](auto change, std::vector<uint8_t> program = {0xC9}) {
        BootHeader header;
        change(header);
        return test::bootImage(header, program);
    };
    // A header image whose track 0 lacks sector 3.
    test::HeaderImageSpec gappy;
    // Track 0 gets 16 sectors, and the header in its first sector asks for 4. Removing index 2
    // drops sector 3, so the load stops there with record not found.
    gappy.tracks[0] = test::standardTrack(0, 16);
    {
        BootHeader header;
        header.count = 4;
        gappy.tracks[0][0].data = test::bootSector(header);
        gappy.tracks[0].erase(gappy.tracks[0].begin() + 2);
    }
    // The default spec, with no tracks set, fails even the first read of track 0, sector 1.
    test::HeaderImageSpec unformatted;
    // Each case expects one line naming the problem. For example, one sector from FB01 ends at
    // FC00, one byte into the work area, while the program in AProgramMayEndRightBelowTheWorkArea
    // ends at FBFF. An entry at 8100 lies just past a one-sector program that spans 8000 to 80FF.
    const Case cases[] = {
        {"no disk", {}, "No disk in drive A."},
        {"a blank disk", std::vector<uint8_t>(286720, 0),
         "Drive A: not a Kivrel boot disk (no KIVREL signature in track 0, sector 1)."},
        {"an unformatted header image", test::makeHeaderImage(unformatted).bytes,
         "Read error: drive A track 00 sector 01, status 10 (record not found)"},
        {"a missing sector", test::makeHeaderImage(gappy).bytes,
         "Read error: drive A track 00 sector 03, status 10 (record not found)"},
        {"another header version", withHeader([](BootHeader& h) { h.version = 2; }),
         "Drive A: bad boot header: version 02 is not known."},
        {"no sectors", withHeader([](BootHeader& h) { h.count = 0; }),
         "Drive A: bad boot header: no sectors to load."},
        {"loaded over the ROM", withHeader([](BootHeader& h) { h.load = h.entry = 0x3F00; }),
         "Drive A: bad boot header: load address 3F00 is in the ROM area 0000-3FFF."},
        {"255 sectors", withHeader([](BootHeader& h) { h.count = 255; }),
         "Drive A: bad boot header: FF sectors from 8000 do not fit below FC00."},
        {"into the work area", withHeader([](BootHeader& h) { h.load = h.entry = 0xFB01; }),
         "Drive A: bad boot header: 01 sectors from FB01 do not fit below FC00."},
        {"past FFFF", withHeader([](BootHeader& h) {
             // 0xC0 * 256 = 0xC000 bytes from 0x4100 would end at 0x100FF. A 16-bit sum would wrap
             // to 0x00FF, yet the header must still be rejected.
             h.count = 0xC0;
             h.load = h.entry = 0x4100;
         }),
         "Drive A: bad boot header: C0 sectors from 4100 do not fit below FC00."},
        {"entry before the program", withHeader([](BootHeader& h) { h.entry = 0x7FFF; }),
         "Drive A: bad boot header: entry 7FFF is outside the program."},
        {"entry after the program", withHeader([](BootHeader& h) { h.entry = 0x8100; }),
         "Drive A: bad boot header: entry 8100 is outside the program."},
        // JP 0000: the program restarts the ROM, which does not boot again.
        {"a boot loop", withHeader([](BootHeader&) {}, {0xC3, 0x00, 0x00}),
         "The program restarted the ROM: no automatic boot."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const std::string a = dir.file("a.img");
        RomMachine rm;
        // An empty image leaves drive A empty for the no-disk case.
        if (!c.image.empty()) {
            test::writeFile(a, c.image);
            rm.insertDisk(0, a);
        }
        ASSERT_TRUE(rm.runUntilPrompt()) << rm.screenText();
        const std::vector<std::string> rows = rm.screen();
        const size_t at = lineIndex(rows, c.line);
        ASSERT_LT(at, rows.size()) << rm.screenText();
        // Every failure must be followed at once by the monitor banner and its "*" prompt.
        EXPECT_EQ(rows[at + 1], "Monitor: H for help.");
        EXPECT_EQ(rows[at + 2], "*");
        if (!c.image.empty()) {
            // A failed boot must leave the disk file byte-identical.
            EXPECT_EQ(test::readFile(a), c.image);
        }
        // Boot failures appear only on the emulated screen; none may reach the UI error list.
        EXPECT_TRUE(rm.ui().errors.empty());
    }
}

} // namespace
} // namespace kivrel
