// SPDX-License-Identifier: GPL-3.0-or-later
// The built-in ROM on a whole machine: the start screen, and the monitor's
// commands typed through the paste path, checked on the screen (CRAM), in
// RAM, on the devices and in disk image files.
#include <gtest/gtest.h>

#include <algorithm>

#include "rom_machine.h"
#include "storage/disk_fixtures.h"

namespace kivrel {
namespace {

using test::RomMachine;

bool hasLine(const RomMachine& rm, const std::string& line) {
    const std::vector<std::string> rows = rm.screen();
    return std::find(rows.begin(), rows.end(), line) != rows.end();
}

std::vector<uint8_t> ramAt(RomMachine& rm, uint16_t address, size_t count) {
    const uint8_t* ram = rm->memory.ram();
    return std::vector<uint8_t>(ram + address, ram + address + count);
}

TEST(RomStartScreen, ShowsTheRamTheKanjiRomAndTheDrives) {
    struct Case {
        const char* name;
        bool kanji;
        int diskA; // 0 none, 1 a disk, 2 write-protected
        bool diskB;
        std::vector<std::string> lines; // rows 3-6 and the boot line
    };
    const Case cases[] = {
        {"bare machine",
         false,
         0,
         false,
         {"Kanji ROM  not present", "Drive A    no disk", "Drive B    no disk", "",
          "No disk in drive A."}},
        {"kanji ROM and disks",
         true,
         2,
         true,
         {"Kanji ROM  present", "Drive A    write-protected disk", "Drive B    disk", "",
          "Drive A: not a Kivrel boot disk (no KIVREL signature in track 0, sector 1)."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        RomMachine rm;
        if (c.kanji) std::fill_n(rm->kanjiRom.image(), 144384, 0x5A);
        test::writeFile(dir.file("a.1dd"), test::makeRawImage(70));
        test::writeFile(dir.file("b.1dd"), test::makeRawImage(80));
        if (c.diskA) rm.insertDisk(0, dir.file("a.1dd"), c.diskA == 2);
        if (c.diskB) rm.insertDisk(1, dir.file("b.1dd"), false);
        ASSERT_TRUE(rm.runUntilPrompt()) << rm.screenText();
        const std::vector<std::string> rows = rm.screen();
        EXPECT_EQ(rows[0], " Kivrel ROM 1.0   free system software of the Kivrel emulator");
        EXPECT_EQ(rows[2], "RAM        64 KB (48 KB at 4000-FFFF, 16 KB under the ROM)");
        EXPECT_EQ(std::vector<std::string>(rows.begin() + 3, rows.begin() + 8), c.lines);
        EXPECT_EQ(rows[8], "Monitor: H for help.");
        EXPECT_EQ(rows[9], "*");
        // The title bar is blue on white across the row; the rest is plain.
        const uint8_t* cram = rm->video.cram();
        EXPECT_EQ(cram[2048 + rm.cellAt(0, 79)], 0x09);
        EXPECT_EQ(cram[2048 + rm.cellAt(2, 0)], 0x07);
        // The start-up leaves the ROM mapped, 80 columns, the font loaded.
        EXPECT_TRUE(rm->memory.romMapped());
        EXPECT_EQ(rm->crtc.columns, 80);
        EXPECT_EQ(rm->crtc.rows, 25);
        EXPECT_NE(rm->video.pcg()['A' * 8 + 1], 0);
        // The RAM test put every byte back.
        EXPECT_EQ(ramAt(rm, 0x4080, 1)[0], 0);
        EXPECT_TRUE(rm.ui().errors.empty());
    }
}

TEST(RomMonitor, EditDumpAndFillMemory) {
    RomMachine rm;
    ASSERT_TRUE(rm.runUntilPrompt());
    rm.type("e 8000 41 42 'Hi ｱｲ' ff\rd 8000 800f\rf 9000 9003 5a\r");
    ASSERT_TRUE(rm.runUntilPrompt()) << rm.screenText();
    EXPECT_EQ(ramAt(rm, 0x8000, 9),
              (std::vector<uint8_t>{0x41, 0x42, 0x48, 0x69, 0x20, 0xB1, 0xB2, 0xFF, 0}));
    EXPECT_EQ(ramAt(rm, 0x9000, 5), (std::vector<uint8_t>{0x5A, 0x5A, 0x5A, 0x5A, 0}));
    EXPECT_TRUE(hasLine(
        rm, "8000: 41 42 48 69 20 B1 B2 FF 00 00 00 00 00 00 00 00  ABHi \xB1\xB2........."))
        << rm.screenText();

    // D alone goes on after the last dump, 128 bytes at a time.
    rm.type("d\r");
    ASSERT_TRUE(rm.runUntilPrompt());
    EXPECT_TRUE(
        hasLine(rm, "8010: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00  ................"));
    EXPECT_TRUE(
        hasLine(rm, "8080: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00  ................"));
    EXPECT_FALSE(
        hasLine(rm, "8090: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00  ................"));
    // A dump that ends inside a line.
    rm.type("d 9002 9004\r");
    ASSERT_TRUE(rm.runUntilPrompt());
    EXPECT_TRUE(hasLine(rm, "9002: 5A 5A 00                                         ZZ."));
}

TEST(RomMonitor, LineEditingKeys) {
    RomMachine rm;
    ASSERT_TRUE(rm.runUntilPrompt());
    // BS, LEFT with insertion, DEL, HOME and END, ESC, and UP for the last line.
    rm.type("e 9000 12\x08\x08"
            "34\r"
            "e 9001 5\x16"
            "6\r"
            "e 9002 789\x16\x16\x11\r"
            "9003 ab\x14"
            "e \x0e cd\r"
            "xyz\x1b"
            "e 9005 ef\r"
            "e 9006 1\r\x17\x08"
            "2\r");
    ASSERT_TRUE(rm.runUntilPrompt()) << rm.screenText();
    EXPECT_EQ(ramAt(rm, 0x9000, 8),
              (std::vector<uint8_t>{0x34, 0x65, 0x79, 0xAB, 0xCD, 0xEF, 0x02, 0x00}));
    EXPECT_TRUE(hasLine(rm, "* e 9002 79"));
    EXPECT_TRUE(hasLine(rm, "* e 9006 2"));
}

TEST(RomMonitor, MistakesGiveOneLineAndWriteNothing) {
    struct Case {
        const char* typed;
        const char* message;
    };
    const Case cases[] = {
        {"x", "? Unknown command: H lists the commands."},
        {"d 12345", "? Bad number: numbers are hexadecimal, 0-FFFF."},
        {"e 9000 12 345", "? Bad number: numbers are hexadecimal, 0-FFFF."},
        {"e 9000 12 zz", "? Bad number: numbers are hexadecimal, 0-FFFF."},
        {"e 9000", "? An argument is missing: H shows the commands."},
        {"f 9000 9010", "? An argument is missing: H shows the commands."},
        {"d 9000 8000", "? Out of range."},
        {"f fb00 fc10 0", "? The range reaches the ROM's work area FC00-FFFF."},
        {"r c 0 1 9000", "? The drive is A or B."},
        {"r a 0 1 fb00 5", "? The sectors would reach the ROM's work area FC00-FFFF."},
        {"r a 0 1 9000 0", "? Out of range."},
        {"t 400", "? Out of range."},
        {"l 1", "? Too many arguments."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        RomMachine rm;
        ASSERT_TRUE(rm.runUntilPrompt());
        rm.type(std::string(c.typed) + "\r");
        ASSERT_TRUE(rm.runUntilPrompt()) << rm.screenText();
        EXPECT_TRUE(hasLine(rm, std::string("* ") + c.typed));
        EXPECT_TRUE(hasLine(rm, c.message)) << rm.screenText();
        EXPECT_EQ(ramAt(rm, 0x9000, 16), std::vector<uint8_t>(16, 0));
    }
}

TEST(RomMonitor, HelpPortsGoCallAndBreak) {
    RomMachine rm;
    ASSERT_TRUE(rm.runUntilPrompt());
    rm.type("h\r");
    ASSERT_TRUE(rm.runUntilPrompt());
    EXPECT_TRUE(hasLine(rm, "D [from [to]]          dump memory (ESC stops; D alone goes on)"));
    EXPECT_TRUE(hasLine(rm, "L                      clear the screen"));

    // Port 0x23 is the border colour.
    rm.type("l\ro 23 5\ri 23\r");
    ASSERT_TRUE(rm.runUntilPrompt());
    EXPECT_TRUE(hasLine(rm, "Port 0023 = 05")) << rm.screenText();
    EXPECT_EQ(rm.screen()[0], "* o 23 5");

    // LD A,42 / LD BC,1234 / RET, called; then LD A,99 / RST 08, gone to.
    rm.type("e 8000 3e 42 01 34 12 c9\rc 8000\re 8100 3e 99 cf\rg 8100\r");
    ASSERT_TRUE(rm.runUntilPrompt()) << rm.screenText();
    const std::string text = rm.screenText();
    EXPECT_NE(text.find("Returned: AF=42"), std::string::npos) << text;
    EXPECT_NE(text.find("BC=1234 "), std::string::npos) << text;
    EXPECT_NE(text.find("Break at 8102 AF=99"), std::string::npos) << text;

    // A program that points the interrupt hook at a loop of its own and
    // returns: the monitor takes the hook back before it sleeps again.
    rm.type("e 8200 18 fe\re 8000 21 00 82 22 03 fc c9\rg 8000\r");
    ASSERT_TRUE(rm.runUntilPrompt()) << rm.screenText();
    rm.run(2); // the monitor sleeps between frames at the prompt
    rm.type("e 9000 1\r");
    ASSERT_TRUE(rm.runUntilPrompt()) << rm.screenText();
    EXPECT_EQ(rm->memory.ram()[0x9000], 1);
}

TEST(RomMonitor, ReadAndWriteSectors) {
    test::TempDir dir;
    const std::string a = dir.file("a.1dd"), b = dir.file("b.1dd");
    test::writeFile(a, test::makeRawImage(70));
    test::writeFile(b, test::makeRawImage(80));
    RomMachine rm;
    rm.insertDisk(0, a, true);
    rm.insertDisk(1, b, false);
    ASSERT_TRUE(rm.runUntilPrompt());

    // Two sectors across the end of track 0: sector 16, then track 1 sector 1.
    rm.type("r b 0 10 8000 2\r");
    ASSERT_TRUE(rm.runUntilPrompt());
    EXPECT_TRUE(hasLine(rm, "OK"));
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(rm->memory.ram()[0x8000 + i], test::rawByte(0, 16, i)) << i;
        ASSERT_EQ(rm->memory.ram()[0x8100 + i], test::rawByte(1, 1, i)) << i;
    }

    // Writing drive B's track 2, sector 3 changes those 256 bytes only.
    rm.type("f 8000 80ff 77\rw b 2 3 8000\r");
    ASSERT_TRUE(rm.runUntilPrompt());
    std::vector<uint8_t> expected = test::makeRawImage(80);
    std::fill_n(expected.begin() + (2 * 16 + 2) * 256, 256, 0x77);
    EXPECT_EQ(test::readFile(b), expected);

    struct Case {
        const char* typed;
        const char* message;
    };
    const Case errors[] = {
        {"w a 0 1 8000", "Write error: drive A track 00 sector 01, status 40 (write-protected)"},
        {"r b 0 11 8000", "Read error: drive B track 00 sector 11, status 10 (record not found)"},
    };
    for (const Case& c : errors) {
        rm.type(std::string(c.typed) + "\r");
        ASSERT_TRUE(rm.runUntilPrompt());
        EXPECT_TRUE(hasLine(rm, c.message)) << rm.screenText();
    }
    EXPECT_EQ(test::readFile(a), test::makeRawImage(70));

    // An empty drive.
    rm.ejectDisk(1);
    rm.type("r b 0 1 8000\r");
    ASSERT_TRUE(rm.runUntilPrompt());
    EXPECT_TRUE(hasLine(rm, "Read error: drive B track 00 sector 01, status C4 (not ready)"))
        << rm.screenText();
}

TEST(RomMonitor, PsgToneForASecondOrUntilEsc) {
    RomMachine rm;
    ASSERT_TRUE(rm.runUntilPrompt());
    rm.type("t\r");
    rm.run(30);
    EXPECT_TRUE(hasLine(rm, "Tone: PSG channel 0, period 011E (ESC stops it)."));
    EXPECT_EQ(rm->psg.state.channel[0].period, 0x11E);
    EXPECT_EQ(rm->psg.state.attenuation[0], 0);
    ASSERT_TRUE(rm.runUntilPrompt(60));
    EXPECT_EQ(rm->psg.state.attenuation[0], 15);

    // ESC typed ahead stops the next tone at once; other keys wait their turn.
    rm.type("t 3ff\r\x1b"
            "e 9000 1\r");
    ASSERT_TRUE(rm.runUntilPrompt(20));
    EXPECT_EQ(rm->psg.state.channel[0].period, 0x3FF);
    EXPECT_EQ(rm->psg.state.attenuation[0], 15);
    EXPECT_EQ(rm->memory.ram()[0x9000], 1);
}

TEST(RomMonitor, KanjiGlyphsAreDrawnIntoGraphicsUnderTheText) {
    // Every byte of the synthetic kanji ROM differs from its neighbours.
    RomMachine rm;
    uint8_t* kanji = rm->kanjiRom.image();
    for (size_t i = 0; i < 144384; ++i)
        kanji[i] = static_cast<uint8_t>(i * 37 + i / 97);
    ASSERT_TRUE(rm.runUntilPrompt());
    rm.type("j 3021\r");
    ASSERT_TRUE(rm.runUntilPrompt()) << rm.screenText();
    const std::vector<std::string> rows = rm.screen();
    const auto label = std::find(rows.begin(), rows.end(), "3021");
    ASSERT_NE(label, rows.end()) << rm.screenText();
    EXPECT_EQ(*(label + 2), "3031");
    const int top = static_cast<int>(label - rows.begin());

    const auto wide = [](int nibble) {
        int v = 0;
        for (int k = 0; k < 4; ++k)
            if (nibble & (8 >> k)) v |= 3 << (6 - 2 * k);
        return v;
    };
    const uint8_t* gram = rm->video.gram();
    // Glyphs 0 and 15 of the first line, and glyph 0 of the second (3031).
    struct Glyph {
        int code, row, column;
    };
    for (const Glyph& g :
         {Glyph{0x3021, top, 6}, Glyph{0x3030, top, 66}, Glyph{0x3031, top + 2, 6}}) {
        const size_t offset = ((g.code >> 8) - 0x21) * 3072 + ((g.code & 0xFF) - 0x20) * 32;
        for (int dotRow = 0; dotRow < 16; ++dotRow) {
            for (int half = 0; half < 2; ++half) {
                const uint8_t dots = kanji[offset + 2 * dotRow + half];
                const int cell = rm.cellAt(g.row + dotRow / 8, g.column + half);
                const size_t address = (dotRow % 8) * 4096 + 2 * cell;
                ASSERT_EQ(gram[address], wide(dots >> 4)) << std::hex << g.code << " " << dotRow;
                ASSERT_EQ(gram[address + 1], wide(dots & 15))
                    << std::hex << g.code << " " << dotRow;
            }
        }
    }
    // Clearing the screen clears the glyphs too.
    rm.type("l\r");
    ASSERT_TRUE(rm.runUntilPrompt());
    EXPECT_TRUE(std::all_of(gram, gram + 32768, [](uint8_t v) { return v == 0; }));
}

TEST(RomMonitor, KanjiWithoutAKanjiRom) {
    RomMachine rm;
    ASSERT_TRUE(rm.runUntilPrompt());
    rm.type("j\r");
    ASSERT_TRUE(rm.runUntilPrompt());
    EXPECT_TRUE(hasLine(rm, "There is no kanji ROM (kanjirom.dat)."));
}

} // namespace
} // namespace kivrel
