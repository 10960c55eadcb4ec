// SPDX-License-Identifier: GPL-3.0-or-later
// Kanji ROM port: loading the optional ROM file (read by the front-end),
// decoding JIS codes and reading glyph bytes chosen by the high byte of the
// port address.
#include <gtest/gtest.h>

#include <fstream>

#include "frontend/system_rom.h"
#include "support/test_machine.h"

namespace kivrel {
namespace {

// Byte i of the test image; never 0, so that reads of invalid codes (0)
// stand out.
uint8_t imageByte(size_t i) {
    return static_cast<uint8_t>(i % 251 + 1);
}

std::string writeImage(const test::TempDir& dir, size_t size) {
    const std::string path = dir.file(kKanjiRomFileName);
    std::ofstream out(path, std::ios::binary);
    for (size_t i = 0; i < size; ++i)
        out.put(static_cast<char>(imageByte(i)));
    return path;
}

// The image file as the front-end reads it for the machine.
std::vector<uint8_t> readImage(const std::string& path) {
    return readKanjiRom(ProgramFiles{}, path);
}

uint8_t readGlyphByte(MachineCore& m, uint16_t code, uint8_t b) {
    m.portWrite(0x7E, static_cast<uint8_t>(code >> 8));
    m.portWrite(0x7F, static_cast<uint8_t>(code));
    return m.portRead(static_cast<uint16_t>((b << 8) | 0x7F));
}

TEST(KanjiRom, CodesSelectGlyphs) {
    test::TempDir dir;
    test::TestMachine m;
    m->loadKanjiRom(readImage(writeImage(dir, KanjiRom::kImageSize)));
    struct Case {
        uint16_t code;
        uint8_t b;
        long offset; // -1: invalid code, reads 0
    };
    const Case cases[] = {
        {0x2120, 0, 0}, // row 0x21, column 0x20: the first glyph
        {0x2121, 0, 32},        {0x2121, 31, 63},    {0x2121, 32, 32}, // B AND 0x1F
        {0x21FF, 5, -1},                                               // columns above 0x7F
        {0x211F, 0, -1},                                               // columns below 0x20
        {0x2221, 1, 3072 + 33}, {0x4F7F, 0, 144352},                   // the last glyph
        {0x4F7F, 31, 144383},   {0xA121, 0, 32}, // bit 7 of the high byte is ignored
        {0x5021, 0, -1},                         // row 48
        {0x2021, 0, -1},                         // row 0
        {0x0000, 0, -1},
    };
    for (const auto& c : cases) {
        const uint8_t expected = c.offset < 0 ? 0 : imageByte(static_cast<size_t>(c.offset));
        EXPECT_EQ(readGlyphByte(*m, c.code, c.b), expected)
            << std::hex << c.code << " B=" << int(c.b);
        EXPECT_EQ(m->systemPorts.state.kanjiState,
                  c.offset < 0 ? KanjiRom::kInvalid : KanjiRom::kDecoded);
    }
    // Both ports read alike; the decoded offset stays until the next code write.
    EXPECT_EQ(m->portRead(0x057E), 0x00); // still the invalid 0x0000
    readGlyphByte(*m, 0x2121, 0);
    EXPECT_EQ(m->portRead(0x057E), imageByte(37));
    EXPECT_EQ(m->systemPorts.state.kanjiOffset, 32u);
}

TEST(KanjiRom, AZ80ProgramReadsAGlyph) {
    test::TempDir dir;
    test::TestMachine m;
    m->loadKanjiRom(readImage(writeImage(dir, KanjiRom::kImageSize)));
    m.bootProgram(std::string(KIVREL_Z80_DIR) + "/kanji.bin");
    ASSERT_TRUE(m.runUntilHalt(5));
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(m->memory.ram()[0x8000 + i], imageByte(144352 + i)) << i;
        EXPECT_EQ(m->memory.ram()[0x8020 + i], 0) << i;
    }
}

TEST(KanjiRom, ImageFilesOfAnySize) {
    for (size_t size : {size_t{0}, size_t{100}, KanjiRom::kImageSize, KanjiRom::kImageSize + 500}) {
        test::TempDir dir;
        test::TestMachine m;
        m->loadKanjiRom(readImage(writeImage(dir, size)));
        const uint8_t* image = m->kanjiRom.image();
        for (size_t i = 0; i < KanjiRom::kImageSize; i += 97)
            ASSERT_EQ(image[i], i < size ? imageByte(i) : 0) << size << " " << i;
        EXPECT_EQ(image[KanjiRom::kImageSize - 1],
                  size >= KanjiRom::kImageSize ? imageByte(KanjiRom::kImageSize - 1) : 0);
    }
    // No file: every glyph reads 0, nothing is reported.
    test::TestMachine m;
    EXPECT_TRUE(readImage("/nonexistent/kanjirom.dat").empty());
    m->loadKanjiRom(readImage("/nonexistent/kanjirom.dat"));
    EXPECT_EQ(readGlyphByte(*m, 0x2121, 3), 0);
}

TEST(KanjiRom, ResetAndSnapshotState) {
    test::TempDir dir;
    test::TestMachine m;
    m->loadKanjiRom(readImage(writeImage(dir, KanjiRom::kImageSize)));
    readGlyphByte(*m, 0x3021, 0);
    m->resetMachine();
    EXPECT_EQ(m->systemPorts.state.kanjiCode, 0);
    EXPECT_EQ(m->portRead(0x7E), 0x00); // code 0: invalid

    // A snapshot may carry any offset with the decoded state: only bytes
    // inside the image are read.
    m->systemPorts.state.kanjiState = KanjiRom::kDecoded;
    m->systemPorts.state.kanjiOffset = 0xFFFFFFF0;
    EXPECT_EQ(m->portRead(0x1F7E), 0x00);
    m->systemPorts.state.kanjiOffset = KanjiRom::kImageSize - 1;
    EXPECT_EQ(m->portRead(0x007E), imageByte(KanjiRom::kImageSize - 1));
    EXPECT_EQ(m->portRead(0x017E), 0x00);
}

} // namespace
} // namespace kivrel
