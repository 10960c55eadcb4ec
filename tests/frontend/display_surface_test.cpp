// Display model: layouts, border, indicators, splash, the 256-colour
// palette and presents.
#include <gtest/gtest.h>

#include "support/test_machine.h"
#include "frontend/builtin_images.h"

namespace kivrel {
namespace {

void setGeometry(Machine& m, uint8_t columns, uint8_t rows) {
    m.portWrite(0x18, 1);
    m.portWrite(0x19, columns);
    m.portWrite(0x18, 6);
    m.portWrite(0x19, rows);
}

TEST(DisplayModel, Layouts) {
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
        m->settings.line400 = c.line400;
        m->display.fullScreen = c.fullScreen;
        m->display.layout();
        m->display.recreateSurface();
        setGeometry(*m, c.columns, c.rows);
        EXPECT_EQ(m->display.surfaceWidth, c.width) << int(c.columns) << "x" << int(c.rows);
        EXPECT_EQ(m->display.surfaceHeight, c.height) << int(c.columns) << "x" << int(c.rows);
        EXPECT_EQ(m->display.marginX, c.marginX) << int(c.columns) << "x" << int(c.rows);
        EXPECT_EQ(m->display.marginY, c.marginY) << int(c.columns) << "x" << int(c.rows);
        EXPECT_EQ(m->display.view().width, c.width);
    }
}

TEST(DisplayModel, GeometryChangeResizesTheWindowAndRedrawsEverything) {
    CountingDisplayHost host;
    test::TestMachine m(test::displayHost(host));
    m->runFrame();
    setGeometry(*m, 40, 25);
    EXPECT_EQ(host.resizes, 1u);
    EXPECT_EQ(host.lastClientWidth, 360);
    EXPECT_EQ(host.lastClientHeight, 440);
    EXPECT_EQ(m->video.presentPending, 2);
    m->display.fullScreen = true;
    setGeometry(*m, 80, 25);
    EXPECT_EQ(host.resizes, 1u); // no window in full screen
}

TEST(DisplayModel, BorderFillsTheMargins) {
    test::TestMachine m;
    m->settings.dispLed = 0;
    m->display.create(PixelFormat::bgrx32());
    m->portWrite(0x23, 4);
    m->runFrame();
    const HostColour red = VideoMemory::kFixedColours[4];
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{679, 439}, std::pair{19, 200},
                               std::pair{660, 200}, std::pair{300, 19}, std::pair{300, 420}})
        EXPECT_EQ(m->display.colourAt(x, y), red) << x << "," << y;
    EXPECT_EQ(m->display.colourAt(20, 20), HostColour{});
    EXPECT_EQ(m->display.colourAt(659, 419), HostColour{});
}

// Compares the surface at (x, y) with the sheet rectangle of a sprite.
bool showsSprite(const DisplayModel& d, int x, int y, int sx, int sy, int w, int h) {
    for (int yy = 0; yy < h; ++yy)
        for (int xx = 0; xx < w; ++xx)
            if (!(d.colourAt(x + xx, y + yy) == builtin::indicators.at(sx + xx, sy + yy)))
                return false;
    return true;
}

TEST(DisplayModel, IndicatorsStandBelowThePictureOrAtItsLeft) {
    struct Case {
        uint8_t dispLed;
        bool fullScreen, line400;
        uint8_t columns;
        DisplayModel::IndicatorShape shape;
        bool inRow;
    };
    const Case cases[] = {
        {1, false, false, 80, DisplayModel::kSmallRow, true},
        {2, false, false, 80, DisplayModel::kLargeRow, true},
        {3, false, false, 80, DisplayModel::kSmallRow, true}, // other values: small
        {1, true, true, 40, DisplayModel::kSmallColumn, false},
        {2, true, true, 40, DisplayModel::kLargeColumn, false},
    };
    for (const auto& c : cases) {
        test::TestMachine m;
        m->settings.dispLed = c.dispLed;
        m->settings.line400 = c.line400;
        m->display.fullScreen = c.fullScreen;
        ASSERT_TRUE(m->display.create(PixelFormat::bgrx32()));
        setGeometry(*m, c.columns, 25);
        m->display.setIndicator(DisplayModel::kDriveB, 1);
        m->display.setIndicator(DisplayModel::kKanaLock, 0);
        EXPECT_EQ(m->video.presentPending, 2);
        const auto& d = m->display;
        const auto& s = c.shape;
        for (int i = 0; i < DisplayModel::kIndicators; ++i) {
            const int state = i == DisplayModel::kDriveB ? 1 : 0;
            const int x = c.inRow ? d.marginX + s.dx + 32 * i : s.dx;
            const int y =
                c.inRow ? d.marginY + m->crtc.displayHeight + s.dy : d.marginY + s.dy + 32 * i;
            EXPECT_TRUE(showsSprite(d, x, y, s.spriteX + s.width * state, s.spriteY + s.height * i,
                                    s.width, s.height))
                << "DispLED " << int(c.dispLed) << " indicator " << i;
        }
    }
}

TEST(DisplayModel, NoIndicatorsWithoutRoomOrWhenSwitchedOff) {
    for (const auto& [dispLed, fullScreen] : {std::pair{0, false}, std::pair{1, true}}) {
        test::TestMachine m;
        m->settings.dispLed = static_cast<uint8_t>(dispLed);
        m->settings.line400 = true;
        m->display.fullScreen = fullScreen; // 640 x 400 on 640 x 400: no margins
        ASSERT_TRUE(m->display.create(PixelFormat::bgrx32()));
        m->runFrame();
        m->video.presentPending = 0;
        m->display.setIndicator(DisplayModel::kDriveA, 1);
        EXPECT_EQ(m->video.presentPending, 0);
        EXPECT_EQ(m->display.indicatorStates[DisplayModel::kDriveA], 1);
        DisplayModel::IndicatorShape shape;
        bool inRow;
        EXPECT_FALSE(m->display.indicatorPlacement(shape, inRow));
    }
}

TEST(DisplayModel, SplashCoversTheCentreUntilItEnds) {
    CountingDisplayHost host;
    test::TestMachine m(test::displayHost(host));
    m.clock.milliseconds = 16 * 2; // the third picture
    m->settings.dispSplash = true;
    ASSERT_TRUE(m->display.create(PixelFormat::bgrx32()));
    EXPECT_EQ(m->display.splashCountdown, 3);
    m->runFrame();
    EXPECT_EQ(host.lastRect, (SurfaceRect{0, 0, 680, 440}));
    const int x0 = (680 - 128) / 2, y0 = (440 - 64) / 2;
    int opaque = 0;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 128; ++x) {
            const HostColour c = builtin::splash3.at(x, y);
            if (c == HostColour{}) continue;
            ++opaque;
            ASSERT_EQ(m->display.colourAt(x0 + x, y0 + y), c) << x << "," << y;
        }
    }
    EXPECT_GT(opaque, 1000);
    m->display.endSplash();
    EXPECT_EQ(m->display.splashCountdown, 0);
    EXPECT_EQ(m->video.presentPending, 2);
    m->runFrame();
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 128; ++x)
            ASSERT_EQ(m->display.colourAt(x0 + x, y0 + y), HostColour{});
}

TEST(DisplayModel, PresentsTheChangedRectangleOrTheWholeSurface) {
    CountingDisplayHost host;
    test::TestMachine m(test::displayHost(host));
    m->runFrame();
    EXPECT_EQ(host.presents, 1u);
    EXPECT_EQ(host.lastRect, (SurfaceRect{0, 0, 680, 440}));
    m->runFrame();
    EXPECT_EQ(host.presents, 1u); // nothing changed: nothing presented
    m->portWrite(2 << 8, 0x41);   // cell 2: the second character of 40-column page 0
    m->runFrame();
    EXPECT_EQ(host.presents, 2u);
    EXPECT_EQ(host.lastRect, (SurfaceRect{20 + 16, 20, 20 + 32, 36}));
    EXPECT_EQ(m->frame.presentedFrames, 2);
    m->portWrite(0x23, 3);
    m->runFrame();
    EXPECT_EQ(host.lastRect, (SurfaceRect{0, 0, 680, 440}));
}

TEST(DisplayModel, EightBitSurfacesUseThePaletteEntriesOfTheSlots) {
    CountingDisplayHost host;
    test::TestMachine m(test::displayHost(host));
    ASSERT_TRUE(m->display.create(PixelFormat::indexed8()));
    m->resetMachine();
    m->runFrame();
    const auto& palette = m->display.hostPalette();
    EXPECT_EQ(palette[0], DisplayModel::systemPalette()[0]);
    EXPECT_EQ(palette[255], (HostColour{0xFF, 0xFF, 0xFF}));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(palette[64 + i], VideoMemory::kFixedColours[i]);
    EXPECT_EQ(palette[0x61], VideoMemory::kFixedColours[7]);
    // Pixels are slot numbers.
    EXPECT_EQ(m->display.view().pixels[0], 0x62);
    EXPECT_EQ(m->display.view().pixels[20 * 680 + 20], 0x40);

    // A palette write: the palette is pushed, nothing is redrawn.
    const uint64_t pushes = host.paletteChanges;
    m->runFrame();
    m->portWrite(0x52 | (0x10 << 8), 0x50); // green of entry 0
    m->runFrame();
    EXPECT_EQ(host.paletteChanges, pushes + 1);
    EXPECT_EQ(palette[64], (HostColour{0x00, 0x50, 0x00}));
    EXPECT_EQ(palette[0x62], (HostColour{0x00, 0x50, 0x00})); // the border shows colour 0
    EXPECT_EQ(m->display.colourAt(0, 0), (HostColour{0x00, 0x50, 0x00}));
}

TEST(DisplayModel, OtherDepthsRecolourEveryCellOnAPaletteChange) {
    test::TestMachine m;
    m->resetMachine();
    m->runFrame();
    m->portWrite(0x52 | (0x10 << 8), 0x50);
    m->video.dirty.fill(0);
    m->display.applyPaletteChange();
    for (uint8_t e : m->video.dirty)
        ASSERT_EQ(e, VideoMemory::kDirtyComposite);
    m->runFrame();
    EXPECT_EQ(m->display.colourAt(20, 20), (HostColour{0x00, 0x50, 0x00}));
    EXPECT_EQ(m->display.colourAt(0, 0), (HostColour{0x00, 0x50, 0x00}));
}

TEST(DisplayModel, CreateRejectsOtherDepthsAndReleaseDropsTheSurface) {
    test::TestMachine m;
    PixelFormat odd;
    odd.bitsPerPixel = 15;
    EXPECT_FALSE(m->display.create(odd));
    EXPECT_TRUE(m->display.created());
    m->display.release();
    EXPECT_FALSE(m->display.created());
    EXPECT_EQ(m->display.view().pixels, nullptr);
    m->runFrame(); // renders and presents nothing, without failing
}

} // namespace
} // namespace kivrel
