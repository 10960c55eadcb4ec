// SPDX-License-Identifier: GPL-3.0-or-later
// The built-in ROM image and the choice between it and a ROM file.
#include <gtest/gtest.h>

#include <algorithm>

#include "frontend/program_files.h"
#include "frontend/system_rom.h"
#include "rom/builtin_rom.h"
#include "storage/disk_fixtures.h"
#include "support/test_machine.h"

namespace kivrel {
namespace {

// The built-in image must be exactly 16384 bytes and match the file named by KIVREL_ROM_IMAGE byte
// for byte. It must also have a jump opcode (0xC3) at the 0x38 vector and the text KIVREL at 0x40.
TEST(BuiltinRom, IsTheAssembledSixteenKilobytesWithItsEntryPoints) {
    const auto image = builtinSystemRom();
    ASSERT_EQ(image.size(), 16384u);
    EXPECT_EQ(test::readBinary(KIVREL_ROM_IMAGE), std::vector<uint8_t>(image.begin(), image.end()));
    EXPECT_EQ(image[0], 0xF3); // DI at the reset address
    EXPECT_EQ(image[0x38], 0xC3);
    EXPECT_EQ(std::string(image.begin() + 0x40, image.begin() + 0x46), "KIVREL");
    // The call table: 13 jumps from 0100 on, into the ROM's code.
    for (int entry = 0; entry < 13; ++entry) {
        // Each entry is three bytes, JP then a little-endian target. Entry 2, for example, sits at
        // 0x106, and its target is image[0x107] | image[0x108] << 8.
        const size_t at = 0x100 + 3 * entry;
        EXPECT_EQ(image[at], 0xC3) << entry;
        const int target = image[at + 1] | (image[at + 2] << 8);
        // Every target has to fall in 0x140 to 0x37FF, inside the ROM's 16 KiB.
        EXPECT_GE(target, 0x140) << entry;
        EXPECT_LT(target, 0x3800) << entry;
    }
}

// The program directory and the per-user data directory (where files are
// written when the program directory is not writable) are both searched.
TEST(SystemRomChoice, ANamedFileThenSmcromThenTheBuiltInRom) {
    // Says which directory, if any, holds smcrom.dat in a case.
    enum Where { Nowhere, ProgramDir, DataDir };
    struct Case {
        const char* name;
        Where smcrom;
        const char* explicitName; // in the program directory; "" for none
        bool explicitExists;
        SystemRomSource source;
    };
    // The cases set the search order: a named file first, then smcrom.dat in either directory,
    // then the built-in image. A named file that is missing gives None, with no fallback to
    // smcrom.dat even though one is present.
    const Case cases[] = {
        {"nothing found", Nowhere, "", false, SystemRomSource::BuiltIn},
        {"smcrom.dat beside the program", ProgramDir, "", false, SystemRomSource::File},
        {"smcrom.dat in the data directory", DataDir, "", false, SystemRomSource::File},
        {"a named file", ProgramDir, "mine.rom", true, SystemRomSource::File},
        {"a named file that is missing", ProgramDir, "missing.rom", false, SystemRomSource::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir programDir, dataDir;
        ProgramFiles files;
        files.programDir = programDir.path();
        files.fixedDir = dataDir.path();
        // The two files differ in both content and size, 16384 bytes of 0x11 against 100 bytes of
        // 0x22. So the first and last ROM bytes show which file was loaded and whether a short
        // file was zero-filled.
        const std::vector<uint8_t> smcrom(16384, 0x11), mine(100, 0x22);
        std::string smcromPath;
        if (c.smcrom != Nowhere) {
            smcromPath = (c.smcrom == ProgramDir ? programDir : dataDir).file("smcrom.dat");
            test::writeFile(smcromPath, smcrom);
        }
        // An empty explicitName leaves named empty, and those cases expect smcrom.dat or the
        // built-in image to be chosen.
        const std::string named = *c.explicitName ? programDir.file(c.explicitName) : std::string();
        if (c.explicitExists) test::writeFile(named, mine);

        test::TestMachine tm;
        // chooseSystemRom only makes the choice; the test loads choice.image itself, and only when
        // a source was found.
        const SystemRomChoice choice = chooseSystemRom(files, named, tm.ui);
        EXPECT_EQ(choice.source, c.source);
        if (choice.source != SystemRomSource::None) tm->loadSystemRom(choice.image);
        const uint8_t* rom = tm->memory.rom();
        switch (c.source) {
        case SystemRomSource::BuiltIn:
            EXPECT_TRUE(choice.path.empty());
            EXPECT_TRUE(std::equal(builtinSystemRom().begin(), builtinSystemRom().end(), rom));
            break;
        case SystemRomSource::File:
            // With no named file, the path must be the smcrom.dat written in whichever directory
            // the case chose.
            EXPECT_EQ(choice.path, named.empty() ? smcromPath : named);
            EXPECT_EQ(rom[0], named.empty() ? 0x11 : 0x22);
            EXPECT_EQ(rom[16383], named.empty() ? 0x11 : 0x00); // a short file: the rest is zero
            break;
        case SystemRomSource::None:
            // A missing named file must report exactly one error through the UI; every other case
            // must report none.
            ASSERT_EQ(tm.ui.errors.size(), 1u);
            EXPECT_EQ(tm.ui.errors[0], "Shadow ROM イメージが見つかりません。");
            break;
        }
        if (c.source != SystemRomSource::None) {
            EXPECT_TRUE(tm.ui.errors.empty());
        }
    }
}

} // namespace
} // namespace kivrel
