// SPDX-License-Identifier: GPL-3.0-or-later
// Renderer: the text and graphics layers, every attribute rule, blinking,
// the cursor, 40-column pages, the changed rectangle and clipping.
#include <gtest/gtest.h>

#include "support/test_machine.h"

namespace kivrel {
namespace {

uint16_t port(uint8_t low, uint8_t b) {
    return static_cast<uint16_t>((b << 8) | low);
}

void putCell(MachineCore& m, uint16_t cell, uint8_t code, uint8_t attribute) {
    m.portWrite(port(static_cast<uint8_t>(cell >> 8), cell & 0xFF), code);
    m.portWrite(port(static_cast<uint8_t>(0x08 | (cell >> 8)), cell & 0xFF), attribute);
}

// Code 0x01: the left half of the cell set, every raster line (dots 0xF0).
void loadHalfPattern(MachineCore& m) {
    for (int r = 0; r < 8; ++r)
        m.portWrite(port(0x10, static_cast<uint8_t>(8 + r)), 0xF0);
}

// The slot of pixel x (0-7) of raster line r in the text layer.
uint8_t textPixel(const MachineCore& m, uint16_t cell, int r, int x) {
    return m.renderer.textLayer()[Renderer::layerOffset(cell, r) + x];
}

// A machine in 80 columns with the half pattern loaded, everything drawn.
struct Screen {
    test::TestMachine m;
    explicit Screen(uint8_t mode = 0x00, const test::TestServices& services = {}) : m(services) {
        m->resetMachine();
        m->portWrite(0x20, mode);
        loadHalfPattern(*m);
        m.runFrame();
    }
    // Colour of pixel (x, y) of the picture as a host shows it, every dot
    // row on two lines: the slot the machine drew there, in its colour.
    HostColour at(int x, int y) const { return m->video.slotColour(m->picture.row(y / 2)[x]); }
};

struct AttributeCase {
    uint8_t attribute;
    uint8_t dots, rest; // text-layer slots of one-dots and zero-dots (0 transparent)
    uint8_t blink;      // blink-map entry
};

TEST(Renderer, AttributeRules) {
    const AttributeCase cases[] = {
        {0x07, 0x57, 0x00, 0},                           // white on transparent
        {0x27, 0x00, 0x57, 0},                           // reverse: transparent dots on white
        {0x1A, 0x52, 0x5D, 0},                           // colour 2 on 15 - 2
        {0x0B, 0x53, 0x57, 0},                           // on text colour 7
        {0x14, 0x54, 0x50, 0},                           // on text colour 0
        {0x18, 0x50, 0x5F, 0},    {0x3F, 0x58, 0x57, 0}, // reverse of 7 on 8
        {0x47, 0x57, 0x00, 0x60},                        // blink on transparent: graphics alone
        {0x57, 0x57, 0x50, 0x50}, // blink on text colour 0: the whole cell 0x50
        {0x67, 0x00, 0x57, 0x57}, // reverse blink: the zero-dot colour
        {0xC7, 0x57, 0x00, 0},    // bit 7 with bit 6: no blink
        {0xFF, 0x57, 0x00, 0},    // bit 7: colour 7 on transparent whatever the rest
        {0x80, 0x57, 0x00, 0},
    };
    for (const auto& c : cases) {
        Screen s;
        putCell(*s.m, 100, 0x01, c.attribute);
        s.m.runFrame();
        for (int r = 0; r < 8; ++r) {
            for (int x = 0; x < 8; ++x) {
                ASSERT_EQ(textPixel(*s.m, 100, r, x), x < 4 ? c.dots : c.rest)
                    << std::hex << "attribute " << int(c.attribute) << " raster " << r << " x "
                    << x;
            }
        }
        EXPECT_EQ(s.m->renderer.blinkMap()[100], c.blink) << std::hex << int(c.attribute);
        EXPECT_EQ(s.m->renderer.blinkCellCount, c.blink ? 1 : 0);
    }
}

TEST(Renderer, CompositesTextOverGraphics) {
    Screen s;
    s.m->portWrite(port(0x80, 200), 0x12); // cell 100, raster 0, left byte: colours 1 and 2
    putCell(*s.m, 100, 0x01, 0x24);        // reverse red: transparent dots, red rest
    s.m.runFrame();
    const int y = 16 * 1, x = 8 * 20; // cell 100: row 1, column 20
    EXPECT_EQ(s.at(x + 0, y), VideoMemory::kFixedColours[1]);
    EXPECT_EQ(s.at(x + 2, y), VideoMemory::kFixedColours[2]);
    EXPECT_EQ(s.at(x + 3, y + 1), VideoMemory::kFixedColours[2]); // the second host line
    EXPECT_EQ(s.at(x + 4, y), VideoMemory::kFixedColours[4]);
    EXPECT_EQ(s.at(x + 0, y + 2), VideoMemory::kFixedColours[0]); // raster 1: graphics colour 0
}

TEST(Renderer, GraphicsDecoding) {
    struct Case {
        uint8_t mode;
        std::array<uint8_t, 4> slots;
    };
    const Case cases[] = {
        {0x28, {0x40, 0x44, 0x42, 0x47}},
        {0x08, {0x40, 0x44, 0x42, 0x41}},
        {0x00, {0x41, 0x41, 0x4B, 0x4B}},
        {0x20, {0x41, 0x41, 0x4B, 0x4B}},
    };
    for (const auto& c : cases) {
        Screen s(c.mode);
        s.m->portWrite(port(0x80 + 0x10, 0x00), 0x1B); // raster 1, cell 0, left byte
        const uint8_t* layer = s.m->renderer.graphicsLayer() + Renderer::layerOffset(0, 1);
        EXPECT_EQ((std::array<uint8_t, 4>{layer[0], layer[1], layer[2], layer[3]}), c.slots)
            << std::hex << int(c.mode);
    }
}

TEST(Renderer, BlinkingStartsAtTheFirstPhaseChangeAndKeepsItsPace) {
    Screen s;
    putCell(*s.m, 0, 0x01, 0x57);
    s.m.runFrame();
    EXPECT_FALSE(s.m->renderer.blinkActive); // drawn like any cell until then
    EXPECT_EQ(s.at(6, 0), VideoMemory::kFixedColours[0]);
    EXPECT_EQ(s.at(0, 0), VideoMemory::kFixedColours[7]);
    int frames = 0;
    while (!s.m->renderer.blinkActive && frames < 20) {
        s.m.runFrame();
        ++frames;
    }
    ASSERT_TRUE(s.m->renderer.blinkActive);
    EXPECT_EQ(s.m->renderer.blinkPhase, 1);
    for (int i = 0; i < 15; ++i)
        s.m.runFrame();
    EXPECT_EQ(s.m->renderer.blinkPhase, 0);
    // Dark phase: the whole cell in text colour 0, the dots too.
    EXPECT_EQ(s.at(0, 0), VideoMemory::kFixedColours[0]);
    for (int i = 0; i < 15; ++i)
        s.m.runFrame();
    EXPECT_EQ(s.at(0, 0), VideoMemory::kFixedColours[7]);
    // A machine reset does not stop it.
    s.m->resetMachine();
    EXPECT_TRUE(s.m->renderer.blinkActive);
    EXPECT_EQ(s.m->renderer.blinkCellCount, 0);
}

TEST(Renderer, BlinkPacesTheSameWithFrameSkip) {
    Screen s;
    putCell(*s.m, 0, 0x01, 0x47);
    s.m->frame.frameSkipDivisor = 3;
    int renders = 0;
    uint8_t phase = s.m->renderer.blinkPhase;
    int changes = 0;
    for (int i = 0; i < 90; ++i) {
        renders += s.m.runFrame();
        if (s.m->renderer.blinkPhase != phase) ++changes;
        phase = s.m->renderer.blinkPhase;
    }
    EXPECT_EQ(changes, 6); // every 15 frames
    EXPECT_LE(renders, 30);
}

TEST(Renderer, CursorCoversItsRasterLines) {
    struct Case {
        uint8_t r10, r11;
        int first, last; // raster lines covered
    };
    const Case cases[] = {{0x00, 7, 0, 7}, {0x06, 7, 6, 7}, {0x03, 3, 3, 3}};
    for (const auto& c : cases) {
        Screen s;
        s.m->portWrite(0x18, 11);
        s.m->portWrite(0x19, c.r11);
        s.m->portWrite(0x18, 10);
        s.m->portWrite(0x19, c.r10);
        s.m->portWrite(0x18, 15);
        s.m->portWrite(0x19, 81); // row 1, column 1
        s.m.runFrame();
        for (int r = 0; r < 8; ++r) {
            const bool covered = r >= c.first && r <= c.last;
            for (int x = 8; x < 16; ++x)
                ASSERT_EQ(s.at(x, 16 + 2 * r + 1),
                          covered ? VideoMemory::kFixedColours[7] : HostColour{})
                    << "raster " << r;
        }
    }
}

TEST(Renderer, MovedOrHiddenCursorIsErased) {
    Screen s;
    s.m->portWrite(0x18, 10);
    s.m->portWrite(0x19, 0x00);
    s.m->portWrite(0x18, 15);
    s.m->portWrite(0x19, 5);
    s.m.runFrame();
    EXPECT_EQ(s.at(40, 0), VideoMemory::kFixedColours[7]);
    s.m->portWrite(0x19, 6);
    s.m.runFrame();
    EXPECT_EQ(s.at(40, 0), HostColour{});
    EXPECT_EQ(s.at(48, 0), VideoMemory::kFixedColours[7]);
    // Out of the cells: no cursor anywhere.
    s.m->portWrite(0x18, 14);
    s.m->portWrite(0x19, 0x08); // 0x806
    s.m.runFrame();
    s.m.runFrame();
    EXPECT_EQ(s.at(48, 0), HostColour{});
    const Picture& picture = s.m->picture;
    for (int y = 0; y < 2 * picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            ASSERT_NE(s.at(x, y), VideoMemory::kFixedColours[7]);
}

TEST(Renderer, FortyColumnPagesShowEvenOrOddCellsDoubleWidth) {
    for (uint8_t page : {0x00, 0x40}) {
        Screen s(static_cast<uint8_t>(0x80 | page));
        putCell(*s.m, 2, 0x01, 0x02);        // even cell: green
        putCell(*s.m, 3, 0x01, 0x04);        // odd cell: red
        s.m->portWrite(port(0x80, 4), 0x33); // cell 2, left graphics byte
        s.m->picture.takeChanges();
        s.m->runFrame();
        // The shown cell covers 16 pixels from column 2: 8 dots, 8 blank.
        const HostColour dots =
            page ? VideoMemory::kFixedColours[4] : VideoMemory::kFixedColours[2];
        for (int x = 16; x < 24; ++x)
            EXPECT_EQ(s.at(x, 0), dots) << int(page) << " " << x;
        // Graphics: cell 2's bytes under both pages.
        for (int x = 24; x < 32; ++x)
            EXPECT_EQ(s.at(x, 0), HostColour{});
        EXPECT_EQ(s.at(24, 2), HostColour{});
        const DotRect drawn = s.m->picture.changes().drawn;
        EXPECT_EQ(drawn.right - drawn.left, 16);
    }
}

TEST(Renderer, DoubleWidthCharacterAtTheLastCellStaysInTheLayer) {
    Screen s(0xC0);
    // Start at cell 0x7C0 so that cell 2047 is on the screen.
    s.m->portWrite(0x18, 12);
    s.m->portWrite(0x19, 0x07);
    s.m->portWrite(0x18, 13);
    s.m->portWrite(0x19, 0xC0);
    putCell(*s.m, 2047, 0x01, 0x07);
    putCell(*s.m, 63, 0x01, 0x07);
    s.m.runFrame();
    // Cell 63's second half runs into the next raster line's first 8 bytes.
    EXPECT_EQ(textPixel(*s.m, 63, 0, 0), 0x57);
    EXPECT_EQ(textPixel(*s.m, 2047, 7, 0), 0x57);
}

TEST(Renderer, ScrollingMovesNoLayerPixels) {
    Screen s;
    // Cells 2000-2047 come into view by the scroll: they stay empty.
    for (uint16_t cell = 0; cell < 2000; cell += 3)
        putCell(*s.m, cell, 0x01, static_cast<uint8_t>(cell));
    for (int a = 0; a < 0x8000; a += 5)
        s.m->portWrite(port(static_cast<uint8_t>(0x80 | (a >> 8)), a & 0xFF),
                       static_cast<uint8_t>(a));
    s.m.runFrame();
    const std::vector<uint8_t> text(s.m->renderer.textLayer(),
                                    s.m->renderer.textLayer() + Renderer::kLayerSize);
    const std::vector<uint8_t> graphics(s.m->renderer.graphicsLayer(),
                                        s.m->renderer.graphicsLayer() + Renderer::kLayerSize);
    const HostColour shown = s.at(0, 16); // row 1, column 0: cell 80
    s.m->portWrite(0x18, 13);
    s.m->portWrite(0x19, 80);
    s.m.runFrame();
    EXPECT_TRUE(std::equal(text.begin(), text.end(), s.m->renderer.textLayer()));
    EXPECT_TRUE(std::equal(graphics.begin(), graphics.end(), s.m->renderer.graphicsLayer()));
    EXPECT_EQ(s.at(0, 0), shown);
}

TEST(Renderer, ChangedRectangleCoversTheDrawnCells) {
    CountingDisplayHost host;
    Screen s(0x00, test::displayHost(host));
    ASSERT_FALSE(s.m->picture.changes().any());
    putCell(*s.m, 85, 0x01, 0x07);  // row 1, column 5
    putCell(*s.m, 250, 0x01, 0x07); // row 3, column 10
    s.m->renderer.render();
    EXPECT_EQ(s.m->picture.changes().drawn, (DotRect{40, 8, 88, 32}));
    // The surface presents the same cells, each dot row on two lines.
    s.m.display->update();
    const int mx = s.m.display->marginX, my = s.m.display->marginY;
    EXPECT_EQ(host.lastRect, (SurfaceRect{mx + 40, my + 16, mx + 88, my + 64}));
    // A pass with nothing to draw changes nothing.
    s.m->renderer.render();
    EXPECT_FALSE(s.m->picture.changes().any());
    // Two passes before the host takes the changes: the rectangle covers both.
    putCell(*s.m, 0, 0x01, 0x05);
    s.m->renderer.render();
    putCell(*s.m, 1999, 0x01, 0x05);
    s.m->renderer.render();
    EXPECT_EQ(s.m->picture.changes().drawn, (DotRect{0, 0, 640, 200}));
    EXPECT_FALSE(s.m->picture.changes().whole);
}

TEST(Renderer, PassBeforeThePropagationKeepsPatternMarks) {
    Screen s;
    putCell(*s.m, 500, 0x41, 0x07); // code 0x41, still an empty pattern
    s.m.runFrame();
    EXPECT_EQ(textPixel(*s.m, 500, 0, 7), 0x00);
    s.m->portWrite(port(0x12, 0x08), 0xFF); // pattern of code 0x41: marks dirty-map entry 0x41
    putCell(*s.m, 0x41, 0x20, 0x06);        // and cell 0x41 is due for drawing too
    s.m->renderer.render();                 // a command's pass before the frame's propagation
    EXPECT_EQ(s.m->video.dirty[0x41], VideoMemory::kDirtyPattern);
    s.m.runFrame();
    EXPECT_EQ(textPixel(*s.m, 500, 0, 7), 0x57); // redrawn with the new pattern
}

// The machine draws its picture whether or not a host shows it: a surface
// made later shows what was drawn before.
TEST(Renderer, DrawsWhileThereIsNoSurface) {
    Screen s;
    s.m.display->release();
    putCell(*s.m, 5, 0x01, 0x07);
    s.m.runFrame();
    EXPECT_EQ(s.m->video.dirty[5], 0);
    EXPECT_EQ(s.at(40, 0), VideoMemory::kFixedColours[7]);
    ASSERT_TRUE(s.m.display->create(PixelFormat::bgrx32()));
    DisplaySurface& d = *s.m.display;
    EXPECT_EQ(d.colourAt(d.marginX + 40, d.marginY), VideoMemory::kFixedColours[7]);
}

TEST(Renderer, HugeScreensAreClippedToTheSurface) {
    CountingDisplayHost host;
    Screen s(0x00, test::displayHost(host));
    for (uint16_t cell = 0; cell < 2048; ++cell)
        putCell(*s.m, cell, 0x01, 0x1F);
    for (const auto& [r1, r6] :
         {std::pair{0xFE, 0x7F}, std::pair{0x02, 0x7F}, std::pair{0xFE, 0x01}}) {
        s.m->portWrite(0x18, 1);
        s.m->portWrite(0x19, static_cast<uint8_t>(r1));
        s.m->portWrite(0x18, 6);
        s.m->portWrite(0x19, static_cast<uint8_t>(r6));
        for (uint8_t mode : {0x00, 0x80, 0xC0}) {
            s.m->portWrite(0x20, mode);
            putCell(*s.m, 0, static_cast<uint8_t>(mode), 0x1F);
            s.m.runFrame();
            EXPECT_LE(host.lastRect.right, s.m.display->view().width);
            EXPECT_LE(host.lastRect.bottom, s.m.display->view().height);
        }
    }
    EXPECT_LE(s.m.display->surfaceWidth, DisplaySurface::kMaxWindowWidth);
    EXPECT_LE(s.m.display->surfaceHeight, DisplaySurface::kMaxWindowHeight);
}

} // namespace
} // namespace kivrel
