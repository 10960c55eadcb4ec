// SPDX-License-Identifier: GPL-3.0-or-later
// Video memories and video ports: addressing, change tracking, the mode
// register, the palette and the host colour slots, and the state block.
#include <gtest/gtest.h>

#include "support/test_machine.h"

namespace kivrel {
namespace {

// Builds a port address with b in the high byte. The video ports below take the memory and the top
// of the offset from the low byte and the offset's low eight bits from b, so port(0x07, 0xFF)
// reaches character 0x7FF.
uint16_t port(uint8_t low, uint8_t b) {
    return static_cast<uint16_t>((b << 8) | low);
}

// A machine after a shown frame, with every request consumed.
struct Settled {
    // A fresh test machine, reset by the constructor before any test uses it.
    test::TestMachine m;
    // Resetting and showing one frame leave marks and picture changes behind; clear() drops them
    // so each test sees only what its own writes cause.
    Settled() {
        m->resetMachine();
        m->runFrame();
        clear();
    }
    // Empties every record of pending work: the per-cell dirty bytes, both flags, and the
    // picture's changes, which takeChanges() consumes. Tests call it between a setup write and the
    // write under test so the setup's marks are not counted.
    void clear() {
        m->video.dirty.fill(0);
        m->video.renderNeeded = m->video.pcgChanged = false;
        m->picture.takeChanges();
    }
    // True only if no entry carries a dirty bit, neither flag is set and the picture reports no
    // change of any kind; a test that writes an unchanged value expects exactly this.
    bool nothingMarked() const {
        for (uint8_t e : m->video.dirty)
            if (e) return false;
        const VideoMemory& v = m->video;
        return !v.renderNeeded && !v.pcgChanged && !m->picture.changes().any();
    }
};

// Low bytes 0x00-0x07 reach characters, 0x08-0x0F attributes, 0x10-0x17 the PCG and 0x80-0xFF the
// GRAM. Attributes sit 2048 bytes into cram(), after the characters, so attribute cell 0x010 is
// cram()[0x810]. The reads check that the same ports return what was stored.
TEST(VideoMemory, PortsReachTheirMemories) {
    test::TestMachine m;
    m->portWrite(port(0x08, 0x10), 0x5A); // attribute of cell 0x010
    EXPECT_EQ(m->video.cram()[2048 + 0x10], 0x5A);
    m->portWrite(port(0x07, 0xFF), 0x41); // character of cell 0x7FF
    EXPECT_EQ(m->video.cram()[0x7FF], 0x41);
    m->portWrite(port(0x17, 0xFF), 0x81); // last PCG byte
    EXPECT_EQ(m->video.pcg()[0x7FF], 0x81);
    m->portWrite(port(0xFF, 0xFF), 0x99); // last GRAM byte
    EXPECT_EQ(m->video.gram()[0x7FFF], 0x99);
    EXPECT_EQ(m->portRead(port(0x08, 0x10)), 0x5A);
    EXPECT_EQ(m->portRead(port(0x17, 0xFF)), 0x81);
    EXPECT_EQ(m->portRead(port(0xFF, 0xFF)), 0x99);
}

TEST(VideoMemory, WritesMarkTheirCellOnlyWhenTheValueChanges) {
    struct Case {
        uint16_t port;
        uint16_t cell;
        uint8_t mark;
    };
    // The PCG port 0x12 with b 0x0A gives offset 0x20A, and eight bytes per pattern put it in code
    // 0x20A >> 3 = 0x41. The GRAM port's low byte minus 0x80 gives the offset's high byte, 0x36
    // here.
    const Case cases[] = {
        {port(0x03, 0x21), 0x321, VideoMemory::kDirtyCharacter},
        {port(0x0B, 0x21), 0x321,
         VideoMemory::kDirtyCharacter},                       // the attribute marks the same cell
        {port(0x12, 0x0A), 0x41, VideoMemory::kDirtyPattern}, // PCG 0x20A: code 0x41
        {port(0x80 + 0x36, 0x43), 0x321,
         VideoMemory::kDirtyGraphics}, // GRAM 0x3643: raster 3, cell 0x321
    };
    for (const auto& c : cases) {
        Settled s;
        s.m->portWrite(c.port, 0x77);
        if (c.mark == VideoMemory::kDirtyGraphics) {
            // 40 columns after reset: both cells of the pair.
            EXPECT_EQ(s.m->video.dirty[0x320], c.mark);
            EXPECT_EQ(s.m->video.dirty[0x321], c.mark);
        } else {
            // The pattern case expects its mark at index 0x41, the character code, not at a screen
            // cell; the attribute case shares cell 0x321 with the character case.
            EXPECT_EQ(s.m->video.dirty[c.cell], c.mark);
        }
        s.clear();
        // Writing 0x77 again leaves memory as it was, so nothing may be marked; without the clear
        // above, the first write's marks would make this check fail even if the second write
        // marked nothing.
        s.m->portWrite(c.port, 0x77);
        EXPECT_TRUE(s.nothingMarked()) << std::hex << c.port;
    }
}

// Mode value 0x00 selects 80 columns (the mode test below goes 0x00 to 0x80 for 80 to 40). The
// clear drops the marks of that mode change, so only the GRAM write is measured: offset 0x643
// marks cell 0x321 alone, unlike the pair marked in 40 columns.
TEST(VideoMemory, GramMarksOneCellIn80Columns) {
    Settled s;
    s.m->portWrite(0x20, 0x00);
    s.clear();
    s.m->portWrite(port(0x80 + 0x06, 0x43), 1); // offset 0x643: cell 0x321
    EXPECT_EQ(s.m->video.dirty[0x321], VideoMemory::kDirtyGraphics);
    EXPECT_EQ(s.m->video.dirty[0x320], 0);
    EXPECT_TRUE(s.m->video.renderNeeded);
}

TEST(VideoMemory, BorderAndPaletteRegisters) {
    test::TestMachine m;
    m->portWrite(0x23, 0x0F);
    EXPECT_EQ(m->portRead(0x23), 0x0F);
    // The border register keeps four bits: 0x1F reads back as 0x0F.
    m->portWrite(0x23, 0x1F);
    EXPECT_EQ(m->portRead(0x23), 0x0F);
    // B = 0x35: entry 5, component 3 means red.
    m->portWrite(port(0x52, 0x35), 0x9C);
    // Each entry takes three bytes with red first, so entry 5's red is index 5 * 3 = 15. Only the
    // high nibble is kept: 0x9C is stored as 0x90.
    EXPECT_EQ(m->video.palette()[15], 0x90);
    EXPECT_EQ(m->portRead(port(0x52, 0x35)), 0x90);
    // Component 0 reads the same byte as component 3, red.
    EXPECT_EQ(m->portRead(port(0x52, 0x05)), 0x90);
    m->portWrite(port(0x52, 0x1A), 0xFF); // green of entry 10
    m->portWrite(port(0x52, 0x2A), 0x3F); // blue of entry 10
    // Green (component 1) and blue (component 2) of entry 10 are indices 31 and 32; 0xFF and 0x3F
    // keep their high nibbles, 0xF0 and 0x30.
    EXPECT_EQ(m->video.palette()[31], 0xF0);
    EXPECT_EQ(m->video.palette()[32], 0x30);
}

// Each case moves the mode register from one value to another on a settled machine and checks the
// dirty bits every cell gets and whether the whole picture must be shown again; the last case
// combines 0x80 and 0x08 and gets the marks of both.
TEST(VideoMemory, ModeRegisterRedrawsOnlyWhatItChanges) {
    struct Case {
        uint8_t from, to;
        uint8_t mark;    // every cell's dirty bits afterwards
        uint8_t present; // 2: the whole picture is to be shown again
    };
    const Case cases[] = {
        {0x00, 0x40, 0, 0},                            // page bit in 80 columns: nothing
        {0x00, 0x17, 0, 0},                            // bits 0-2 and 4: nothing
        {0x80, 0xC0, VideoMemory::kDirtyCharacter, 0}, // page switch in 40 columns
        {0x00, 0x80, VideoMemory::kDirtyCharacter, 0}, // 80 -> 40 columns
        {0x00, 0x20, VideoMemory::kDirtyComposite, 2}, // bit 5: graphics decoded again
        {0x00, 0x08, VideoMemory::kDirtyComposite, 2}, // resolution
        {0x00, 0x88, VideoMemory::kDirtyCharacter | VideoMemory::kDirtyComposite, 2},
    };
    for (const auto& c : cases) {
        Settled s;
        // The start value is applied and rendered before the clear, so the marks checked below
        // come from the change from c.from to c.to alone.
        s.m->portWrite(0x20, c.from);
        s.m->runFrame();
        s.clear();
        s.m->portWrite(0x20, c.to);
        EXPECT_EQ(s.m->portRead(0x20), c.to);
        // ASSERT ends the test at the first wrong cell instead of reporting all of them.
        for (uint8_t e : s.m->video.dirty)
            ASSERT_EQ(e, c.mark) << std::hex << int(c.from) << "->" << int(c.to);
        EXPECT_EQ(s.m->picture.changes().whole, c.present == 2) << std::hex << int(c.to);
        // renderNeeded follows the cell marks: set only in cases that mark cells.
        EXPECT_EQ(s.m->video.renderNeeded, c.mark != 0);
    }
}

// Fills every seventh GRAM byte with a * 13 cut to a byte in mode 0x00 and renders it. Setting bit
// 5 then asks for the whole picture again, yet the graphics layer must still hold the same pixels.
TEST(VideoMemory, ModeBit5In16ColourGraphicsRedrawsTheSamePicture) {
    Settled s;
    s.m->portWrite(0x20, 0x00);
    for (int a = 0; a < 0x8000; a += 7)
        s.m->portWrite(port(static_cast<uint8_t>(0x80 + (a >> 8)), a & 0xFF),
                       static_cast<uint8_t>(a * 13));
    s.m->runFrame();
    const std::vector<uint8_t> before(s.m->renderer.graphicsLayer(),
                                      s.m->renderer.graphicsLayer() + Renderer::kLayerSize);
    s.m->portWrite(0x20, 0x20);
    EXPECT_TRUE(s.m->picture.changes().whole);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), s.m->renderer.graphicsLayer()));
}

TEST(VideoMemory, PatternChangeRedrawsEveryCellShowingTheCode) {
    Settled s;
    // Puts code 0x41 in three cells near the start, the middle and the end of the character
    // memory.
    for (uint16_t cell : {0x005, 0x3FF, 0x7FF})
        s.m->portWrite(port(static_cast<uint8_t>(cell >> 8), cell & 0xFF), 0x41);
    s.m->runFrame();
    s.clear();
    // The write sets only pcgChanged; propagatePcg() turns it into character marks on exactly the
    // cells holding the code and sets renderNeeded.
    s.m->portWrite(port(0x12, 0x08), 0x3C); // PCG 0x208: code 0x41, raster 0
    EXPECT_TRUE(s.m->video.pcgChanged);
    EXPECT_FALSE(s.m->video.renderNeeded);
    s.m->video.propagatePcg();
    for (uint16_t cell = 0; cell < 2048; ++cell) {
        const bool holds = cell == 0x005 || cell == 0x3FF || cell == 0x7FF;
        // Comparing with 1 holds while kDirtyCharacter is the value 1; no pattern bit may remain
        // after propagation.
        EXPECT_EQ(s.m->video.dirty[cell] & VideoMemory::kDirtyCharacter, holds ? 1 : 0) << cell;
        EXPECT_EQ(s.m->video.dirty[cell] & VideoMemory::kDirtyPattern, 0) << cell;
    }
    EXPECT_TRUE(s.m->video.renderNeeded);
}

// Writes offset 1 of each memory, palette byte 0, a mode and a border, then resets: memories
// return to 0 except attributes, which return to 7, the mode to 0x80 with a cell step of 2, the
// border to 0 and every palette entry to its fixed colour.
TEST(VideoMemory, ResetClearsTheMemoriesAndRestoresTheDefaults) {
    test::TestMachine m;
    m->portWrite(port(0x00, 1), 0x55);
    m->portWrite(port(0x08, 1), 0x55);
    m->portWrite(port(0x10, 1), 0x55);
    m->portWrite(port(0x80, 1), 0x55);
    m->portWrite(port(0x52, 0), 0x55);
    m->portWrite(0x20, 0x08);
    m->portWrite(0x23, 3);
    m->resetMachine();
    EXPECT_EQ(m->video.cram()[1], 0);
    EXPECT_EQ(m->video.cram()[2049], 7);
    EXPECT_EQ(m->video.pcg()[1], 0);
    EXPECT_EQ(m->video.gram()[1], 0);
    EXPECT_EQ(m->video.mode(), 0x80);
    EXPECT_EQ(m->video.borderNumber(), 0);
    EXPECT_EQ(m->video.cellStep(), 2);
    for (uint8_t i = 0; i < 16; ++i)
        EXPECT_EQ(m->video.paletteColour(i), VideoMemory::kFixedColours[i]);
}

// Slots 0x4n show entry n for graphics and 0x5n for text. Port 0x51's low nibble names a function
// and bit 4 its value: 0x06 is function 6 with value 0, 0x17 function 7 with value 1.
TEST(VideoMemory, SlotsFollowThePaletteAndItsSwitches) {
    Settled s;
    MachineCore& m = *s.m;
    m.portWrite(port(0x52, 0x03), 0xA0); // red of entry 3
    // Red 0xA0 for entry 3 reaches both slots while both follow the palette; green and blue keep
    // their values.
    EXPECT_EQ(m.video.slotColour(0x43), (HostColour{0xA0, 0xF0, 0xF0}));
    EXPECT_EQ(m.video.slotColour(0x53), (HostColour{0xA0, 0xF0, 0xF0}));
    EXPECT_TRUE(m.picture.changes().colours);

    // Text slots to the fixed colours (port 0x51 function 6, value 0).
    s.clear();
    m.portWrite(0x51, 0x06);
    EXPECT_EQ(m.systemPorts.state.paletteSelect50, 0);
    EXPECT_EQ(m.video.slotColour(0x53), VideoMemory::kFixedColours[3]);
    EXPECT_EQ(m.video.slotColour(0x43), (HostColour{0xA0, 0xF0, 0xF0}));
    EXPECT_TRUE(m.picture.changes().colours);
    // The same value again reloads nothing.
    s.clear();
    m.portWrite(0x51, 0x06);
    EXPECT_FALSE(m.picture.changes().colours);
    // Palette writes now reach only the graphics slots.
    m.portWrite(port(0x52, 0x13), 0x10);
    EXPECT_EQ(m.video.slotColour(0x43).green, 0x10);
    EXPECT_EQ(m.video.slotColour(0x53).green, 0xF0);

    // Graphics slots to the fixed colours (function 7), and back.
    m.portWrite(0x51, 0x07);
    EXPECT_EQ(m.video.slotColour(0x43), VideoMemory::kFixedColours[3]);
    // Value 1 returns the graphics slots to the palette, which still holds red 0xA0 and green 0x10
    // for entry 3.
    m.portWrite(0x51, 0x17);
    EXPECT_EQ(m.video.slotColour(0x43), (HostColour{0xA0, 0x10, 0xF0}));
    // Functions 0-4 change nothing.
    s.clear();
    // Each of functions 0-4 is written with value 1 (bit 4 set).
    for (uint8_t f = 0; f < 5; ++f)
        m.portWrite(0x51, static_cast<uint8_t>(0x10 | f));
    EXPECT_TRUE(s.nothingMarked());
}

TEST(VideoMemory, BlankingShowsBlackEverywhereUntilSwitchedOn) {
    Settled s;
    MachineCore& m = *s.m;
    // Port 0x1C with 0x11 blanks the display and 0x01 shows it again. While blanked every slot
    // from 0x40 to 0x62 is black, whatever the palette or border.
    m.portWrite(0x23, 4);
    m.portWrite(0x1C, 0x11); // display off
    EXPECT_EQ(m.systemPorts.state.displayOff, 1);
    for (int slot = 0x40; slot <= 0x62; ++slot)
        EXPECT_EQ(m.video.slotColour(static_cast<uint8_t>(slot)), HostColour{}) << slot;
    // The border register is stored but shows nothing while blanked.
    m.portWrite(0x23, 2);
    EXPECT_EQ(m.video.slotColour(0x62), HostColour{});
    // Switching on restores the slots: 0x42 and the border slot 0x62 show fixed colour 2, the
    // border value written while blanked; 0x60 stays black and 0x61 shows fixed colour 7.
    m.portWrite(0x1C, 0x01); // display on
    EXPECT_EQ(m.video.slotColour(0x42), VideoMemory::kFixedColours[2]);
    EXPECT_EQ(m.video.slotColour(0x62), VideoMemory::kFixedColours[2]);
    EXPECT_EQ(m.video.slotColour(0x60), HostColour{});
    EXPECT_EQ(m.video.slotColour(0x61), VideoMemory::kFixedColours[7]);
    EXPECT_TRUE(m.picture.changes().colours);
}

TEST(VideoMemory, BorderFollowsItsGraphicsSlot) {
    // Runs once on an 8-bit and once on a 32-bit display. Border 5 takes slot 0x62 from palette
    // entry 5, so a later change to entry 5 moves the border with it while entry 6 leaves it;
    // pixel (0, 0) lies in the margin.
    for (int bits : {8, 32}) {
        Settled s;
        MachineCore& m = *s.m;
        DisplaySurface& display = *s.m.display;
        PixelFormat format;
        PixelFormat::forDepth(bits, format);
        ASSERT_TRUE(display.create(format));
        s.clear();
        m.portWrite(0x23, 5);
        EXPECT_EQ(m.video.slotColour(0x62), VideoMemory::kFixedColours[5]);
        EXPECT_TRUE(m.picture.changes().colours);
        EXPECT_TRUE(m.picture.changes().border);
        // 256 colours: the palette push recolours the border; otherwise the
        // margins are repainted. Either way the margins show it.
        display.update();
        EXPECT_EQ(display.colourAt(0, 0), VideoMemory::kFixedColours[5]) << bits;
        m.portWrite(port(0x52, 0x15), 0x80); // green of entry 5
        EXPECT_EQ(m.video.slotColour(0x62), (HostColour{0xF0, 0x80, 0xF0}));
        EXPECT_TRUE(m.picture.changes().border);
        display.update();
        EXPECT_EQ(display.colourAt(0, 0), (HostColour{0xF0, 0x80, 0xF0})) << bits;
        s.clear();
        // The clear resets the change flags, so a border flag seen here could come only from this
        // write.
        m.portWrite(port(0x52, 0x16), 0x80); // another entry: the border stays
        EXPECT_FALSE(m.picture.changes().border);
    }
}

TEST(VideoMemory, StateBlockRoundTripAndLoadRule) {
    // Bytes 0-47 of the block are the palette, three per entry: blue of entry 7 (port b 0x27) is
    // byte 7 * 3 + 2 = 23. The mode follows at 48 and the border at 49; loading must apply the
    // mode, not just store it.
    test::TestMachine a;
    a->portWrite(port(0x52, 0x27), 0x30);
    a->portWrite(0x20, 0xC8);
    a->portWrite(0x23, 9);
    MemoryStateSink sink;
    ASSERT_TRUE(a->video.save(sink));
    ASSERT_EQ(sink.bytes.size(), VideoMemory::kBlockSize);
    EXPECT_EQ(sink.bytes[7 * 3 + 2], 0x30);
    EXPECT_EQ(sink.bytes[48], 0xC8);
    EXPECT_EQ(sink.bytes[49], 9);

    test::TestMachine b;
    MemoryStateSource in(sink.bytes);
    ASSERT_TRUE(b->video.load(in));
    EXPECT_EQ(b->video.mode(), 0xC8);
    EXPECT_EQ(b->video.displayStart() & 1, 1); // the mode was applied: page 1
    EXPECT_EQ(b->video.borderNumber(), 9);
    EXPECT_EQ(b->video.palette(), a->video.palette());

    // A border byte beyond the colour numbers is kept to one.
    std::vector<uint8_t> bad = sink.bytes;
    // 0xFE is loaded as 0xFE & 0x0F = 0x0E rather than refused.
    bad[49] = 0xFE;
    MemoryStateSource badIn(bad);
    ASSERT_TRUE(b->video.load(badIn));
    EXPECT_EQ(b->video.borderNumber(), 0x0E);
    // An empty source cannot hold a block, so load() fails.
    MemoryStateSource empty({});
    EXPECT_FALSE(b->video.load(empty));
}

TEST(VideoMemory, SnapshotOfTheWholeMachineRestoresThePicture) {
    // Builds a busy 80-column picture (2000 character and attribute cells, the whole PCG, every
    // third GRAM byte, a palette write, a border, text slots on fixed colours), runs 40 frames,
    // saves the whole machine and loads it into a reset one; one frame later both displays must
    // match byte for byte.
    test::TestMachine a;
    a->portWrite(0x20, 0x00);
    for (uint16_t cell = 0; cell < 2000; ++cell) {
        a->portWrite(port(static_cast<uint8_t>(cell >> 8), cell & 0xFF),
                     static_cast<uint8_t>(cell));
        // The attribute port's low byte is 0x08 plus the cell's high bits; cells below 2048 keep
        // it within 0x08-0x0F.
        a->portWrite(port(static_cast<uint8_t>(0x08 | (cell >> 8)), cell & 0xFF),
                     static_cast<uint8_t>(cell >> 3));
    }
    for (int i = 0; i < 2048; ++i)
        a->portWrite(port(static_cast<uint8_t>(0x10 | (i >> 8)), i & 0xFF),
                     static_cast<uint8_t>(i * 7));
    for (int i = 0; i < 0x8000; i += 3)
        a->portWrite(port(static_cast<uint8_t>(0x80 | (i >> 8)), i & 0xFF),
                     static_cast<uint8_t>(i));
    a->portWrite(port(0x52, 0x01), 0x70);
    a->portWrite(0x23, 1);
    a->portWrite(0x51, 0x06);
    for (int i = 0; i < 40; ++i)
        a.runFrame();
    MemoryStateSink sink;
    ASSERT_TRUE(a->saveMachine(sink));

    test::TestMachine b;
    b->resetMachine();
    MemoryStateSource in(sink.bytes);
    ASSERT_TRUE(b->loadMachine(in));
    // Both are shown in the same blink phase.
    b->renderer.blinkPhase = a->renderer.blinkPhase;
    b->renderer.blinkActive = a->renderer.blinkActive;
    b.runFrame();
    const SurfaceView va = a.display->view(), vb = b.display->view();
    // Equal buffer sizes are checked first so std::equal never reads past the end of b's pixels.
    ASSERT_EQ(va.height * va.pitch, vb.height * vb.pitch);
    EXPECT_TRUE(std::equal(va.pixels, va.pixels + va.height * va.pitch, vb.pixels));
}

} // namespace
} // namespace kivrel
