// SPDX-License-Identifier: GPL-3.0-or-later
// The display surface: layouts, border, indicators, splash, the 256-colour
// palette and presents, on the picture of a machine whose ports the tests
// write directly.
#include <gtest/gtest.h>

#include <vector>

#include "frontend/builtin_images.h"
#include "support/test_machine.h"

namespace kivrel {
namespace {

void setGeometry(MachineCore& m, uint8_t columns, uint8_t rows) {
    m.portWrite(0x18, 1);
    m.portWrite(0x19, columns);
    m.portWrite(0x18, 6);
    m.portWrite(0x19, rows);
}

TEST(DisplaySurface, Layouts) {
    struct Case {
        bool fullScreen, line400;
        uint8_t columns, rows;
        int width, height, marginX, marginY;
    };
    const Case cases[] = {
        {false, false, 80, 25, 680, 440, 20, 20},  {false, false, 40, 12, 360, 232, 20, 20},
        {false, false, 80, 32, 680, 552, 20, 20}, // the largest window
        {false, false, 84, 33, 680, 440, 20, 20}, // too large: the previous size stays
        {true, false, 80, 25, 640, 480, 0, 40},    {true, true, 80, 25, 640, 400, 0, 0},
        {true, false, 40, 12, 640, 480, 160, 144}, {true, true, 40, 12, 640, 400, 160, 104},
        {true, false, 82, 25, 640, 480, 0, 40}, // too wide for the screen: unchanged
        {true, true, 80, 26, 640, 400, 0, 0},   // too high for 400 lines: unchanged
    };
    for (const auto& c : cases) {
        test::TestMachine m;
        DisplaySurface& display = *m.display;
        display.options.line400 = c.line400;
        display.fullScreen = c.fullScreen;
        display.layout();
        display.recreateSurface();
        setGeometry(*m, c.columns, c.rows);
        display.update();
        EXPECT_EQ(display.surfaceWidth, c.width) << int(c.columns) << "x" << int(c.rows);
        EXPECT_EQ(display.surfaceHeight, c.height) << int(c.columns) << "x" << int(c.rows);
        EXPECT_EQ(display.marginX, c.marginX) << int(c.columns) << "x" << int(c.rows);
        EXPECT_EQ(display.marginY, c.marginY) << int(c.columns) << "x" << int(c.rows);
        EXPECT_EQ(display.view().width, c.width);
    }
}

TEST(DisplaySurface, GeometryChangeResizesTheWindowAndRedrawsEverything) {
    CountingDisplayHost host;
    test::TestMachine m(test::displayHost(host));
    m.runFrame();
    setGeometry(*m, 40, 25);
    m.display->update();
    EXPECT_EQ(host.resizes, 1u);
    EXPECT_EQ(host.lastClientWidth, 360);
    EXPECT_EQ(host.lastClientHeight, 440);
    EXPECT_EQ(host.lastRect, (SurfaceRect{0, 0, 360, 440}));
    m.display->fullScreen = true;
    setGeometry(*m, 80, 25);
    m.display->update();
    EXPECT_EQ(host.resizes, 1u); // no window in full screen
}

TEST(DisplaySurface, BorderFillsTheMargins) {
    test::TestMachine m;
    DisplaySurface& display = *m.display;
    display.options.dispLed = 0;
    display.create(PixelFormat::bgrx32());
    m->portWrite(0x23, 4);
    m.runFrame();
    const HostColour red = VideoMemory::kFixedColours[4];
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{679, 439}, std::pair{19, 200},
                               std::pair{660, 200}, std::pair{300, 19}, std::pair{300, 420}})
        EXPECT_EQ(display.colourAt(x, y), red) << x << "," << y;
    EXPECT_EQ(display.colourAt(20, 20), HostColour{});
    EXPECT_EQ(display.colourAt(659, 419), HostColour{});
}

// Compares the surface at (x, y) with the sheet rectangle of a sprite.
bool showsSprite(const DisplaySurface& d, int x, int y, int sx, int sy, int w, int h) {
    for (int yy = 0; yy < h; ++yy)
        for (int xx = 0; xx < w; ++xx)
            if (!(d.colourAt(x + xx, y + yy) == builtin::indicators.at(sx + xx, sy + yy)))
                return false;
    return true;
}

TEST(DisplaySurface, IndicatorsStandBelowThePictureOrAtItsLeft) {
    struct Case {
        uint8_t dispLed;
        bool fullScreen, line400;
        uint8_t columns;
        DisplaySurface::IndicatorShape shape;
        bool inRow;
    };
    const Case cases[] = {
        {1, false, false, 80, DisplaySurface::kSmallRow, true},
        {2, false, false, 80, DisplaySurface::kLargeRow, true},
        {3, false, false, 80, DisplaySurface::kSmallRow, true}, // other values: small
        {1, true, true, 40, DisplaySurface::kSmallColumn, false},
        {2, true, true, 40, DisplaySurface::kLargeColumn, false},
    };
    for (const auto& c : cases) {
        test::TestMachine m;
        DisplaySurface& display = *m.display;
        display.options.dispLed = c.dispLed;
        display.options.line400 = c.line400;
        display.fullScreen = c.fullScreen;
        ASSERT_TRUE(display.create(PixelFormat::bgrx32()));
        setGeometry(*m, c.columns, 25);
        display.update();
        display.setIndicator(DisplaySurface::kDriveB, 1);
        display.setIndicator(DisplaySurface::kKanaLock, 0);
        const auto& d = display;
        const auto& s = c.shape;
        for (int i = 0; i < DisplaySurface::kIndicators; ++i) {
            const int state = i == DisplaySurface::kDriveB ? 1 : 0;
            const int x = c.inRow ? d.marginX + s.dx + 32 * i : s.dx;
            const int y =
                c.inRow ? d.marginY + m->crtc.displayHeight + s.dy : d.marginY + s.dy + 32 * i;
            EXPECT_TRUE(showsSprite(d, x, y, s.spriteX + s.width * state, s.spriteY + s.height * i,
                                    s.width, s.height))
                << "DispLED " << int(c.dispLed) << " indicator " << i;
        }
    }
}

TEST(DisplaySurface, NoIndicatorsWithoutRoomOrWhenSwitchedOff) {
    for (const auto& [dispLed, fullScreen] : {std::pair{0, false}, std::pair{1, true}}) {
        test::TestMachine m;
        DisplaySurface& display = *m.display;
        display.options.dispLed = static_cast<uint8_t>(dispLed);
        display.options.line400 = true;
        display.fullScreen = fullScreen; // 640 x 400 on 640 x 400: no margins
        ASSERT_TRUE(display.create(PixelFormat::bgrx32()));
        m.runFrame();
        const SurfaceView v = display.view();
        const std::vector<uint8_t> before(v.pixels, v.pixels + v.height * v.pitch);
        display.setIndicator(DisplaySurface::kDriveA, 1);
        EXPECT_TRUE(std::equal(before.begin(), before.end(), display.view().pixels));
        EXPECT_EQ(display.indicatorStates[DisplaySurface::kDriveA], 1);
        DisplaySurface::IndicatorShape shape;
        bool inRow;
        EXPECT_FALSE(display.indicatorPlacement(shape, inRow));
    }
}

// Also for a host that draws the picture itself: under the splash the
// surface draws the picture, the splash over it, and hands over no dots.
TEST(DisplaySurface, SplashCoversTheCentreUntilItEnds) {
    for (const bool takesPicture : {false, true}) {
        CountingDisplayHost host;
        host.takesPicture = takesPicture;
        test::TestMachine m(test::displayHost(host));
        m.clock.milliseconds = 16 * 2; // the third picture
        DisplaySurface& display = *m.display;
        display.options.dispSplash = true;
        ASSERT_TRUE(display.create(PixelFormat::bgrx32()));
        EXPECT_EQ(display.splashCountdown, 3);
        m.runFrame();
        EXPECT_EQ(host.lastRect, (SurfaceRect{0, 0, 680, 440}));
        EXPECT_EQ(host.lastPicture.dots, nullptr);
        const int x0 = (680 - 128) / 2, y0 = (440 - 64) / 2;
        int opaque = 0;
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 128; ++x) {
                const HostColour c = builtin::splash3.at(x, y);
                if (c == HostColour{}) continue;
                ++opaque;
                ASSERT_EQ(display.colourAt(x0 + x, y0 + y), c) << x << "," << y;
            }
        }
        EXPECT_GT(opaque, 1000);
        const uint64_t presents = host.presents;
        display.endSplash();
        EXPECT_EQ(display.splashCountdown, 0);
        EXPECT_EQ(host.presents, presents + 1);
        EXPECT_EQ(host.lastRect, (SurfaceRect{0, 0, 680, 440}));
        EXPECT_EQ(host.lastPicture.dots != nullptr, takesPicture);
        m.runFrame();
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 128; ++x)
                ASSERT_EQ(display.colourAt(x0 + x, y0 + y), HostColour{});
    }
}

TEST(DisplaySurface, PresentsTheChangedRectangleOrTheWholeSurface) {
    CountingDisplayHost host;
    test::TestMachine m(test::displayHost(host));
    m.runFrame();
    EXPECT_EQ(host.presents, 1u);
    EXPECT_EQ(host.lastRect, (SurfaceRect{0, 0, 680, 440}));
    m.runFrame();
    EXPECT_EQ(host.presents, 1u); // nothing changed: nothing presented
    m->portWrite(2 << 8, 0x41);   // cell 2: the second character of 40-column page 0
    m.runFrame();
    EXPECT_EQ(host.presents, 2u);
    EXPECT_EQ(host.lastRect, (SurfaceRect{20 + 16, 20, 20 + 32, 36}));
    m->portWrite(0x23, 3);
    m.runFrame();
    EXPECT_EQ(host.lastRect, (SurfaceRect{0, 0, 680, 440}));
    // A lamp that changes shows on its indicator: the whole surface is presented.
    const uint64_t presents = host.presents;
    m.machine->toggleKanaLock();
    m.runFrame();
    EXPECT_EQ(host.presents, presents + 1);
    EXPECT_EQ(host.lastRect, (SurfaceRect{0, 0, 680, 440}));
    EXPECT_EQ(m.display->indicatorStates[DisplaySurface::kKanaLock], 1);
}

// The host gets the machine's dots with each present; the surface draws its
// own picture area only when it is read (screenshots, colourAt) or while
// the splash lies over it, and then shows what a surface that drew every
// frame shows.
TEST(DisplaySurface, AHostThatDrawsThePictureGetsTheDotsAndReadsStayWhole) {
    for (const PixelFormat& format : {PixelFormat::bgrx32(), PixelFormat::indexed8()}) {
        CountingDisplayHost drawing, plain;
        drawing.takesPicture = true;
        test::TestMachine a(test::displayHost(drawing)), b(test::displayHost(plain));
        for (test::TestMachine* m : {&a, &b}) {
            ASSERT_TRUE(m->display->create(format));
            m->runFrame();
            (*m)->portWrite(2 << 8, 0x41);    // a character
            (*m)->portWrite(0x800 | 3, 0x07); // and an attribute
            m->runFrame();
        }
        const PictureSource& source = drawing.lastPicture;
        const PictureView dots = a.machine->picture();
        EXPECT_EQ(source.dots, dots.dots);
        EXPECT_EQ(plain.lastPicture.dots, nullptr);
        EXPECT_EQ(source.width, dots.width);
        EXPECT_EQ(source.height, dots.height);
        EXPECT_EQ(source.pitch, dots.pitch);
        EXPECT_EQ(source.left, a.display->marginX);
        EXPECT_EQ(source.top, a.display->marginY);
        ASSERT_NE(source.pixels, nullptr);
        EXPECT_EQ(drawing.presents, plain.presents);
        EXPECT_EQ(drawing.lastRect, plain.lastRect);

        // Read: the whole surface, as the other one has it.
        const SurfaceView v = a.display->view();
        const SurfaceView w = b.display->view();
        EXPECT_EQ(v.picture, nullptr);
        ASSERT_EQ(v.height * v.pitch, w.height * w.pitch);
        EXPECT_TRUE(std::equal(v.pixels, v.pixels + v.height * v.pitch, w.pixels))
            << format.bitsPerPixel << " bits";
        // A dot's pixel bytes, as the surface holds them.
        const uint8_t* row = v.pixels + static_cast<size_t>(a.display->marginY) * v.pitch;
        const uint8_t value = dots.dots[16];
        EXPECT_TRUE(std::equal(row + (a.display->marginX + 16) * (format.bitsPerPixel / 8),
                               row + (a.display->marginX + 17) * (format.bitsPerPixel / 8),
                               (*source.pixels)[value].begin()));
        // colourAt sees what was drawn since.
        a->portWrite(4 << 8, 0x42);
        b->portWrite(4 << 8, 0x42);
        a.runFrame();
        b.runFrame();
        for (int x = 52; x < 68; ++x)
            for (int y = 20; y < 36; ++y)
                ASSERT_EQ(a.display->colourAt(x, y), b.display->colourAt(x, y)) << x << "," << y;
    }
}

TEST(DisplaySurface, EightBitSurfacesUseThePaletteEntriesOfTheSlots) {
    CountingDisplayHost host;
    test::TestMachine m(test::displayHost(host));
    DisplaySurface& display = *m.display;
    ASSERT_TRUE(display.create(PixelFormat::indexed8()));
    m->resetMachine();
    m.runFrame();
    const auto& palette = display.hostPalette();
    EXPECT_EQ(palette[0], DisplaySurface::systemPalette()[0]);
    EXPECT_EQ(palette[255], (HostColour{0xFF, 0xFF, 0xFF}));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(palette[64 + i], VideoMemory::kFixedColours[i]);
    EXPECT_EQ(palette[0x61], VideoMemory::kFixedColours[7]);
    // Pixels are slot numbers.
    EXPECT_EQ(display.view().pixels[0], 0x62);
    EXPECT_EQ(display.view().pixels[20 * 680 + 20], 0x40);

    // A palette write: the palette is pushed, nothing is redrawn.
    const uint64_t pushes = host.paletteChanges;
    m.runFrame();
    const uint64_t presents = host.presents;
    m->portWrite(0x52 | (0x10 << 8), 0x50); // green of entry 0
    m.runFrame();
    EXPECT_EQ(host.paletteChanges, pushes + 1);
    EXPECT_EQ(host.presents, presents);
    EXPECT_EQ(palette[64], (HostColour{0x00, 0x50, 0x00}));
    EXPECT_EQ(palette[0x62], (HostColour{0x00, 0x50, 0x00})); // the border shows colour 0
    EXPECT_EQ(display.colourAt(0, 0), (HostColour{0x00, 0x50, 0x00}));
}

// A true-colour pixel holds its colour: every dot is drawn again in the
// new colours, from the picture as it is.
TEST(DisplaySurface, OtherDepthsRecolourEveryDotOnAPaletteChange) {
    CountingDisplayHost host;
    test::TestMachine m(test::displayHost(host));
    m->resetMachine();
    m.runFrame();
    m->portWrite(0x52 | (0x10 << 8), 0x50);
    m.runFrame();
    EXPECT_EQ(host.lastRect, (SurfaceRect{0, 0, 680, 440}));
    EXPECT_EQ(m.display->colourAt(20, 20), (HostColour{0x00, 0x50, 0x00}));
    EXPECT_EQ(m.display->colourAt(659, 419), (HostColour{0x00, 0x50, 0x00}));
    EXPECT_EQ(m.display->colourAt(0, 0), (HostColour{0x00, 0x50, 0x00}));
}

TEST(DisplaySurface, CreateRejectsOtherDepthsAndReleaseDropsTheSurface) {
    CountingDisplayHost host;
    test::TestMachine m(test::displayHost(host));
    PixelFormat odd;
    odd.bitsPerPixel = 15;
    EXPECT_FALSE(m.display->create(odd));
    EXPECT_TRUE(m.display->created());
    m.display->release();
    EXPECT_FALSE(m.display->created());
    EXPECT_EQ(m.display->view().pixels, nullptr);
    m.runFrame(); // presents nothing, without failing
    m.display->redrawNow();
    EXPECT_EQ(host.presents, 0u);
}

} // namespace
} // namespace kivrel
