// SPDX-License-Identifier: GPL-3.0-or-later
// The memory dump and disassembly windows' pages, scrolling, histories and
// the data-change write, on a whole machine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debug/disassembler.h"
#include "frontend/memory_view.h"
#include "support/test_machine.h"

namespace kivrel {
namespace {

std::string row(const std::string& page, int columns, int k) {
    return page.substr(static_cast<size_t>(k * columns), static_cast<size_t>(columns));
}

std::string padded(std::string text, int columns) {
    text.resize(static_cast<size_t>(columns), ' ');
    return text;
}

std::vector<uint16_t> entries(const ValueHistory& h) {
    std::vector<uint16_t> v;
    for (int i = 0; i < h.size(); ++i)
        v.push_back(h[i]);
    return v;
}

class MemoryViewTest : public ::testing::Test {
  protected:
    MemoryViewTest() { m.bootRom({0xF3, 0x18, 0xFE}); } // DI; JR $ in the ROM
    void fillRam(uint16_t from, std::vector<uint8_t> bytes) {
        for (uint8_t b : bytes)
            m->memory.ram()[from++] = b;
    }
    // The machine as the views read it: through its debug interface.
    MachineDebug& debug() { return m.machine->debug(); }

    test::TestMachine m;
    DebugViewState state;
};

TEST(ValueHistory, MostRecentFirstSixteenAtMost) {
    ValueHistory h;
    for (uint16_t v : {1, 2, 3})
        h.record(v);
    EXPECT_EQ(entries(h), (std::vector<uint16_t>{3, 2, 1}));
    h.record(1); // present: moves to the front
    EXPECT_EQ(entries(h), (std::vector<uint16_t>{1, 3, 2}));
    h.record(1);
    EXPECT_EQ(entries(h), (std::vector<uint16_t>{1, 3, 2}));

    ValueHistory full;
    for (uint16_t v = 0; v < 17; ++v)
        full.record(v);
    ASSERT_EQ(full.size(), 16);
    EXPECT_EQ(full[0], 16);
    EXPECT_EQ(full[15], 1); // 0, the oldest, dropped
    full.record(8);         // from the middle of a full list
    EXPECT_EQ(full.size(), 16);
    EXPECT_EQ(full[0], 8);
    EXPECT_EQ(full[8], 9);
    EXPECT_EQ(full[9], 7);
    EXPECT_EQ(full[15], 1);
}

TEST(HexText, ReadLikeScanfAndCut) {
    struct Case {
        const char* text;
        uint16_t address;
        uint8_t data;
    };
    const Case cases[] = {
        {"1234", 0x1234, 0x34},
        {"  ff", 0x00FF, 0xFF},
        {"0x1F", 0x001F, 0x1F},
        {"12345", 0x2345, 0x45},
        {"12g4", 0x0012, 0x12},
        {"zz", 0, 0},
        {"", 0, 0},
        {"-1", 0xFFFF, 0xFF},
        {"0x", 0, 0},
        {"+a0", 0x00A0, 0xA0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseHexAddress(c.text), c.address) << c.text;
        EXPECT_EQ(parseHexData(c.text), c.data) << c.text;
    }
    // Only the first 127 characters are read.
    EXPECT_EQ(parseHexAddress(std::string(126, '0') + "12"), 0x0001);
    EXPECT_EQ(hexAddressText(0xBEEF), "BEEF");
    EXPECT_EQ(hexDataText(0x0A), "0A");
}

TEST_F(MemoryViewTest, DumpPageShowsRamAsHexRows) {
    for (int i = 0; i < 256; ++i)
        m->memory.ram()[0x1230 + i] = static_cast<uint8_t>(i * 3);
    state.dumpStart = 0x1230;
    MemoryDumpView dump(state, debug());
    const std::string& page = dump.page();
    ASSERT_EQ(page.size(), 16u * 53);
    EXPECT_EQ(row(page, 53, 0), "1230: 00 03 06 09 0C 0F 12 15 18 1B 1E 21 24 27 2A 2D");
    EXPECT_EQ(row(page, 53, 15), "1320: D0 D3 D6 D9 DC DF E2 E5 E8 EB EE F1 F4 F7 FA FD");
    EXPECT_EQ(MemoryDumpView::kHeader.size(), 53u);
    EXPECT_EQ(dump.scrollPosition(), 0x123);
}

TEST_F(MemoryViewTest, DumpScrolling) {
    struct Case {
        uint16_t start;
        ScrollCode code;
        int thumb;
        uint16_t expected;
    };
    const Case cases[] = {
        {0x0000, ScrollCode::LineUp, 0, 0x0000},
        {0x0010, ScrollCode::LineUp, 0, 0x0000},
        {0xFEF0, ScrollCode::LineDown, 0, 0xFF00},
        {0xFF00, ScrollCode::LineDown, 0, 0xFF00},
        {0x0080, ScrollCode::PageUp, 0, 0x0000},
        {0x1000, ScrollCode::PageUp, 0, 0x0F00},
        {0xFDF0, ScrollCode::PageDown, 0, 0xFEF0},
        {0xFE00, ScrollCode::PageDown, 0, 0xFF00},
        {0x1000, ScrollCode::ThumbTrack, 3, 0x0030},
        {0x1000, ScrollCode::ThumbTrack, 4095, 0xFF00},
        {0x1000, ScrollCode::Top, 0, 0x0000},
        {0x1000, ScrollCode::Bottom, 0, 0xFF00},
        {0x1000, ScrollCode::ThumbPosition, 7, 0x1000},
        {0x1000, ScrollCode::Other, 7, 0x1000},
    };
    for (const Case& c : cases) {
        state.dumpStart = c.start;
        MemoryDumpView dump(state, debug());
        EXPECT_EQ(dump.scroll(c.code, c.thumb), c.expected != c.start);
        EXPECT_EQ(dump.start(), c.expected) << std::hex << c.start << " code " << int(c.code);
        EXPECT_EQ(dump.scrollPosition(), c.expected / 16);
        EXPECT_EQ(row(dump.page(), 53, 0).substr(0, 5), hexAddressText(c.expected) + ":");
    }
    MemoryDumpView dump(state, debug());
    dump.setStart(0x1237);
    EXPECT_EQ(dump.start(), 0x1230);
    dump.setStart(0xFFF5);
    EXPECT_EQ(dump.start(), 0xFF00);
    EXPECT_EQ(row(dump.page(), 53, 15).substr(0, 5), "FFF0:");
}

TEST_F(MemoryViewTest, RightClickSelectsTheByteUnderIt) {
    state.dumpStart = 0x4000;
    MemoryDumpView dump(state, debug());
    const int cw = 8, lh = 16;
    // The byte columns begin at column 6 (" XX" each), the rows at row 2.
    dump.selectAt(6 * cw + 2 * 3 * cw + 1, 2 * lh + 3 * lh + 5, cw, lh);
    EXPECT_EQ(dump.selected(), 0x4032);
    dump.selectAt(6 * cw - 1, 5 * lh, cw, lh); // on the address column
    EXPECT_EQ(dump.selected(), 0x4000);
    dump.selectAt(20 * cw, 2 * lh - 1, cw, lh); // on the header
    EXPECT_EQ(dump.selected(), 0x4000);
    // Not bounded to the shown rows or columns.
    dump.selectAt(6 * cw + 17 * 3 * cw, 2 * lh + 20 * lh, cw, lh);
    EXPECT_EQ(dump.selected(), 0x4000 + 17 + 20 * 16);
}

TEST_F(MemoryViewTest, DataChangeWritesRamAndMovesTheViewOnlyWhenItMust) {
    state.dumpStart = 0x2000;
    state.dumpSelected = 0x2010;
    MemoryDumpView dump(state, debug());

    // An empty address does nothing; an address alone only selects.
    EXPECT_FALSE(dump.writeData("", "12"));
    EXPECT_EQ(dump.selected(), 0x2010);
    EXPECT_FALSE(dump.writeData("3000", ""));
    EXPECT_EQ(dump.selected(), 0x3000);
    EXPECT_EQ(state.dumpAddressHistory.size(), 0);

    // A byte outside the shown range, then Cancel: the view stays.
    EXPECT_TRUE(dump.writeData("3000", "a5"));
    EXPECT_EQ(m->memory.ram()[0x3000], 0xA5);
    EXPECT_EQ(state.dumpWritten, 0);
    EXPECT_FALSE(dump.dataDialogClosed(false));
    EXPECT_EQ(dump.start(), 0x2000);

    // A byte inside the shown range shows at once; even Cancel then moves
    // the view to the selection.
    EXPECT_TRUE(dump.writeData("20FF", "1ee"));
    EXPECT_EQ(m->memory.ram()[0x20FF], 0xEE);
    EXPECT_EQ(state.dumpWritten, 1);
    EXPECT_EQ(row(dump.page(), 53, 15), "20F0: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 EE");
    EXPECT_TRUE(dump.dataDialogClosed(false));
    EXPECT_EQ(state.dumpWritten, 0);
    EXPECT_EQ(dump.start(), 0x20F0);

    // OK moves to the selection without a write.
    EXPECT_FALSE(dump.writeData("1234", ""));
    EXPECT_TRUE(dump.dataDialogClosed(true));
    EXPECT_EQ(dump.start(), 0x1230);

    EXPECT_EQ(entries(state.dumpAddressHistory), (std::vector<uint16_t>{0x20FF, 0x3000}));
    EXPECT_EQ(entries(state.dumpDataHistory), (std::vector<uint16_t>{0xEE, 0xA5}));
}

TEST_F(MemoryViewTest, EnteredAddressesAreShownAndRemembered) {
    MemoryDumpView dump(state, debug());
    dump.enterAddress(0x1234);
    EXPECT_EQ(dump.selected(), 0x1234);
    EXPECT_EQ(dump.start(), 0x1230);
    dump.enterAddress(0xFFFF);
    EXPECT_EQ(dump.start(), 0xFF00);
    EXPECT_EQ(entries(state.dumpAddressHistory), (std::vector<uint16_t>{0xFFFF, 0x1234}));

    // The dump reopens where it was left.
    MemoryDumpView again(state, debug());
    EXPECT_EQ(again.start(), 0xFF00);

    DisassemblyView disasm(state, debug(), 0x0000);
    disasm.enterAddress(0x8000);
    EXPECT_EQ(disasm.start(), 0x8000);
    EXPECT_EQ(entries(state.disasmAddressHistory), (std::vector<uint16_t>{0x8000}));
}

TEST_F(MemoryViewTest, DisassemblyRowsAndScrolling) {
    // LD A,05; JP 1234; ED 00 (undefined); then NOPs.
    fillRam(0x8000, {0x3E, 0x05, 0xC3, 0x34, 0x12, 0xED, 0x00});
    DisassemblyView disasm(state, debug(), 0x8000);
    const std::string& page = disasm.page();
    ASSERT_EQ(page.size(), 16u * 35);
    EXPECT_EQ(row(page, 35, 0), padded("8000 3E 05       LD   A,05", 35));
    EXPECT_EQ(row(page, 35, 1), padded("8002 C3 34 12    JP   1234", 35));
    EXPECT_EQ(row(page, 35, 2), padded("8005 ED 00       ", 35));
    EXPECT_EQ(row(page, 35, 15), padded("8013 00          NOP", 35));
    EXPECT_EQ(disasm.next(), 0x8002);
    EXPECT_EQ(disasm.end(), 0x8014);

    struct Case {
        uint16_t start;
        ScrollCode code;
        int thumb;
        uint16_t expected;
    };
    const Case cases[] = {
        {0x8000, ScrollCode::LineDown, 0, 0x8002}, // one instruction
        {0x8002, ScrollCode::LineUp, 0, 0x8001},   // one byte
        {0x0000, ScrollCode::LineUp, 0, 0x0000},
        {0x8000, ScrollCode::PageDown, 0, 0x8014},
        {0x8040, ScrollCode::PageUp, 0, 0x8020},
        {0x001F, ScrollCode::PageUp, 0, 0x0000},
        {0x8000, ScrollCode::ThumbTrack, 4095, 0xFFF0},
        {0x8000, ScrollCode::Top, 0, 0x0000},
        {0x8000, ScrollCode::Bottom, 0, 0xFFE0},
        {0x8000, ScrollCode::ThumbPosition, 3, 0x8000},
    };
    for (const Case& c : cases) {
        disasm.setStart(c.start);
        EXPECT_EQ(disasm.scroll(c.code, c.thumb), c.expected != c.start);
        EXPECT_EQ(disasm.start(), c.expected) << std::hex << c.start << " code " << int(c.code);
        EXPECT_EQ(row(disasm.page(), 35, 0).substr(0, 4), hexAddressText(c.expected));
    }
    // Stepping back one byte may decode differently: 8001 is 05, DEC B.
    disasm.setStart(0x8001);
    EXPECT_EQ(row(disasm.page(), 35, 0), padded("8001 05          DEC  B", 35));
}

TEST_F(MemoryViewTest, DisassemblyStopsWhereTheListWrapsPastTheTop) {
    // NOPs up to 0xFFFD, then LD HL,w at 0xFFFE reading its operand from
    // 0xFFFF and 0x0000.
    for (int a = 0xFFF0; a <= 0xFFFF; ++a)
        m->memory.ram()[a] = 0x00;
    m->memory.ram()[0xFFFE] = 0x21;
    DisassemblyView disasm(state, debug(), 0xFFF0);
    const std::string& page = disasm.page();
    EXPECT_EQ(row(page, 35, 14), padded("FFFE 21 00 F3    LD   HL,F300", 35)); // ROM byte at 0
    EXPECT_EQ(row(page, 35, 15), std::string(35, ' '));
    EXPECT_EQ(disasm.next(), 0);
    EXPECT_EQ(disasm.end(), 0);
    EXPECT_FALSE(disasm.scroll(ScrollCode::LineDown));
    EXPECT_FALSE(disasm.scroll(ScrollCode::PageDown));
    EXPECT_EQ(disasm.start(), 0xFFF0);
    EXPECT_TRUE(disasm.scroll(ScrollCode::LineUp));
}

TEST_F(MemoryViewTest, DumpShowsRamUnderTheRomWhileTheDisassemblyDecodesTheRom) {
    m.bootProgram(KIVREL_Z80_DIR "/ram_under_rom.bin");
    ASSERT_TRUE(m.runUntilHalt());
    ASSERT_TRUE(m->memory.romMapped());

    // The disassembly opens at the program counter, decoding the ROM.
    const uint16_t pc = m->cpu.state.pc;
    DisassemblyView disasm(state, debug(), pc);
    std::string line;
    disassemble([&](uint16_t a) { return m->cpu.peek(a); }, pc, true, line);
    EXPECT_EQ(row(disasm.page(), 35, 0), padded(line, 35));
    disasm.setStart(0x0000);
    EXPECT_EQ(row(disasm.page(), 35, 0), padded("0000 F3          DI", 35));

    // The dump shows what the program wrote into the RAM beneath.
    MemoryDumpView dump(state, debug());
    EXPECT_EQ(dump.start(), 0x0000);
    EXPECT_EQ(row(dump.page(), 53, 0), "0000: C3 00 80 76 00 00 00 00 00 00 00 00 00 00 00 00");
    // And a data-change write goes there too, not into the ROM.
    EXPECT_TRUE(dump.writeData("0004", "c9"));
    EXPECT_EQ(m->memory.ram()[0x0004], 0xC9);
    EXPECT_EQ(m->memory.memRead(0x0004), m->memory.rom()[0x0004]);
}

} // namespace
} // namespace kivrel
