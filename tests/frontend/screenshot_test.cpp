// SPDX-License-Identifier: GPL-3.0-or-later
// Screenshots: region and size, the bitmap file's exact layout, pixel
// conversion from every host format, PNG output and failures.
#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/bytes.h"
#include "frontend/png_writer.h"
#include "frontend/screenshot.h"
#include "support/test_machine.h"
#include "video/picture_compare.h"

namespace kivrel {
namespace {

// A picture with something in every region: text, graphics, border.
void drawSomething(test::TestMachine& m) {
    m->resetMachine();
    m->portWrite(0x20, 0x00);
    m->portWrite(0x23, 4);
    for (int r = 0; r < 8; ++r)
        m->portWrite(static_cast<uint16_t>(0x10 | ((8 + r) << 8)), static_cast<uint8_t>(0xA5 >> r));
    for (uint16_t cell = 0; cell < 2000; cell += 7) {
        m->portWrite(static_cast<uint16_t>((cell >> 8) | ((cell & 0xFF) << 8)), 0x01);
        m->portWrite(static_cast<uint16_t>((0x08 | (cell >> 8)) | ((cell & 0xFF) << 8)),
                     static_cast<uint8_t>(cell & 0x3F));
    }
    for (int a = 0; a < 0x8000; a += 3)
        m->portWrite(static_cast<uint16_t>((0x80 | (a >> 8)) | ((a & 0xFF) << 8)),
                     static_cast<uint8_t>(a * 5));
    m.runFrame();
}

TEST(Screenshot, RegionAndSize) {
    struct Case {
        bool fullScreen, line400, border, realSize;
        int width, height;
    };
    const Case cases[] = {
        {false, false, true, false, 680, 440}, {false, false, true, true, 340, 220},
        {false, false, false, true, 320, 200}, {false, false, false, false, 640, 400},
        {true, false, true, false, 640, 480},  {true, true, true, false, 640, 400},
        {true, false, false, true, 320, 200},
    };
    for (const auto& c : cases) {
        test::TestMachine m;
        m.display->options.line400 = c.line400;
        m.display->fullScreen = c.fullScreen;
        ASSERT_TRUE(m.display->create(PixelFormat::bgrx32()));
        drawSomething(m);
        ScreenshotImage image;
        ASSERT_TRUE(captureScreenshot(*m.display, c.realSize, c.border, image));
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
        // Each output pixel is the surface pixel it samples: real size takes
        // the second host line of each raster line.
        const int step = c.realSize ? 2 : 1;
        const int left = c.border ? 0 : m.display->marginX, top = c.border ? 0 : m.display->marginY;
        const int regionHeight = c.border ? m.display->surfaceHeight : 400;
        for (int y = 0; y < image.height; y += 13)
            for (int x = 0; x < image.width; x += 7)
                ASSERT_EQ(image.colourAt(x, y),
                          m.display->colourAt(left + x * step, top + regionHeight - 1 -
                                                                   (image.height - 1 - y) * step))
                    << x << "," << y;
    }
}

TEST(Screenshot, TheMachinesDotsEachOnce) {
    // Mode register: bit 7 40-column text, bit 3 640-dot graphics.
    const struct {
        uint8_t mode;
        int width;
    } cases[] = {{0x00, 640}, {0x08, 640}, {0x88, 640}, {0x80, 320}, {0xC0, 320}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        test::TestMachine m;
        drawSomething(m);
        m->portWrite(0x20, c.mode);
        m.runFrame();
        ScreenshotImage image;
        ASSERT_TRUE(captureDots(*m.machine, image));
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, 200);
        EXPECT_FALSE(image.indexed);
        const PictureView picture = m.machine->picture();
        const int step = 640 / c.width;
        int lit = 0;
        for (int y = 0; y < 200; y += 3) {
            for (int x = 0; x < image.width; x += 5) {
                const HostColour dot =
                    (*picture.colours)[picture.dots[y * picture.pitch + x * step]];
                const HostColour shown = image.colourAt(x, y);
                ASSERT_EQ(shown.red, dot.red) << x << "," << y;
                ASSERT_EQ(shown.green, dot.green);
                ASSERT_EQ(shown.blue, dot.blue);
                lit += (dot.red | dot.green | dot.blue) != 0;
            }
        }
        EXPECT_GT(lit, 100); // something was drawn
        // In 320 dots every dot of the grid is two wide: nothing is lost.
        if (step != 2) continue;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 640; x += 2)
                ASSERT_EQ(picture.dots[y * picture.pitch + x],
                          picture.dots[y * picture.pitch + x + 1]);
    }
}

TEST(Screenshot, TwentyFourBitFileLayout) {
    test::TestMachine m;
    drawSomething(m);
    ScreenshotImage image;
    ASSERT_TRUE(captureScreenshot(*m.display, false, true, image));
    const std::vector<uint8_t> file = encodeBitmap(image);
    const uint32_t pixels = 680 * 3 * 440;
    ASSERT_EQ(file.size(), 54 + pixels);
    const uint8_t* h = file.data();
    EXPECT_EQ(h[0], 'B');
    EXPECT_EQ(h[1], 'M');
    EXPECT_EQ(getU32(h + 2), 54 + pixels);
    EXPECT_EQ(getU32(h + 6), 0u);
    EXPECT_EQ(getU32(h + 10), 54u);
    EXPECT_EQ(getU32(h + 14), 40u);
    EXPECT_EQ(getU32(h + 18), 680u);
    EXPECT_EQ(getU32(h + 22), 440u);
    EXPECT_EQ(getU16(h + 26), 1);
    EXPECT_EQ(getU16(h + 28), 24);
    EXPECT_EQ(getU32(h + 30), 0u);
    EXPECT_EQ(getU32(h + 34), pixels);
    EXPECT_EQ(getU32(h + 38), 0u);
    EXPECT_EQ(getU32(h + 42), 0u);
    EXPECT_EQ(getU32(h + 46), 0u);
    EXPECT_EQ(getU32(h + 50), 0u);
    // The bottom row first, blue, green, red.
    for (int y = 0; y < 440; y += 11) {
        for (int x = 0; x < 680; x += 17) {
            const uint8_t* p = h + 54 + (static_cast<size_t>(439 - y) * 680 + x) * 3;
            const HostColour c = m.display->colourAt(x, y);
            ASSERT_EQ((HostColour{p[2], p[1], p[0]}), c) << x << "," << y;
        }
    }
}

TEST(Screenshot, EightBitFileCarriesTheWholePalette) {
    test::TestMachine m;
    ASSERT_TRUE(m.display->create(PixelFormat::indexed8()));
    drawSomething(m);
    ScreenshotImage image;
    ASSERT_TRUE(captureScreenshot(*m.display, true, true, image));
    const std::vector<uint8_t> file = encodeBitmap(image);
    const uint32_t pixels = 340 * 220;
    ASSERT_EQ(file.size(), 1078 + pixels);
    const uint8_t* h = file.data();
    EXPECT_EQ(getU32(h + 2), 1078 + pixels);
    EXPECT_EQ(getU32(h + 10), 1078u);
    EXPECT_EQ(getU16(h + 28), 8);
    EXPECT_EQ(getU32(h + 34), pixels);
    EXPECT_EQ(getU32(h + 46), 256u);
    const auto& palette = m.display->hostPalette();
    for (int i = 0; i < 256; ++i) {
        const uint8_t* e = h + 54 + i * 4;
        ASSERT_EQ((HostColour{e[2], e[1], e[0]}), palette[i]) << i;
        ASSERT_EQ(e[3], 0);
    }
    // The picture's pixels use the slot entries 64-98.
    bool slotsOnly = true;
    for (uint32_t i = 0; i < pixels; ++i) {
        const uint8_t v = h[1078 + i];
        const bool indicator = v < 64 || v > 98;
        const uint32_t row = 219 - i / 340;            // top row index
        if (indicator && row < 205) slotsOnly = false; // the indicators stand in the bottom band
    }
    EXPECT_TRUE(slotsOnly);
}

TEST(Screenshot, SixteenBitComponentsMoveToTheTopOfTheirBytes) {
    test::TestMachine m;
    ASSERT_TRUE(m.display->create(PixelFormat::rgb565()));
    m->resetMachine();
    m->portWrite(0x52 | (0x00 << 8), 0xF0); // red of entry 0
    m->portWrite(0x52 | (0x10 << 8), 0x70); // green of entry 0
    m->portWrite(0x52 | (0x20 << 8), 0x30); // blue of entry 0
    m.runFrame();
    ScreenshotImage image;
    ASSERT_TRUE(captureScreenshot(*m.display, false, false, image));
    EXPECT_EQ(image.colourAt(10, 10), (HostColour{0xF0, 0x70, 0x30}));
    // An 0xFF component keeps its top 5 or 6 bits.
    PixelFormat f = PixelFormat::rgb565();
    const auto bytes = f.encode({0xFF, 0xFF, 0xFF});
    EXPECT_EQ(f.decode(bytes.data()), (HostColour{0xF8, 0xFC, 0xF8}));
    PixelFormat g = PixelFormat::rgb555();
    const auto b555 = g.encode({0xFF, 0x84, 0x08});
    EXPECT_EQ(g.decode(b555.data()), (HostColour{0xF8, 0x80, 0x08}));
}

TEST(Screenshot, ClippedRegionsGetPaddedRows) {
    test::TestMachine m;
    drawSomething(m);
    // 84 columns: the window keeps 680 pixels; the picture alone is cut to 660.
    m->portWrite(0x18, 1);
    m->portWrite(0x19, 84);
    m.runFrame();
    ScreenshotImage image;
    ASSERT_TRUE(captureScreenshot(*m.display, true, false, image));
    EXPECT_EQ(image.width, 330);
    const std::vector<uint8_t> file = encodeBitmap(image);
    const uint32_t row = (330 * 3 + 3) & ~3u;
    EXPECT_EQ(file.size(), 54 + row * image.height);
    EXPECT_EQ(getU32(file.data() + 34), row * image.height);
}

TEST(Screenshot, FilesAndFailures) {
    test::TestMachine m;
    drawSomething(m);
    ScreenshotImage image;
    ASSERT_TRUE(captureScreenshot(*m.display, false, true, image));
    test::TempDir dir;
    ASSERT_TRUE(writeBitmapFile(dir.file("shot.bmp"), image));
    EXPECT_EQ(std::filesystem::file_size(dir.file("shot.bmp")), encodeBitmap(image).size());
    ASSERT_TRUE(writePngFile(dir.file("shot.png"), image));
    test::RgbImage png;
    ASSERT_TRUE(test::readPng(dir.file("shot.png"), png));
    const test::RgbImage expected = test::screenshotImage(image);
    EXPECT_EQ(png.width, 680);
    EXPECT_TRUE(png.rgb == expected.rgb);

    EXPECT_FALSE(writeBitmapFile(dir.file("missing/shot.bmp"), image));
    EXPECT_FALSE(writePngFile(dir.file("missing/shot.png"), image));
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing")));

    m.display->release();
    EXPECT_FALSE(captureScreenshot(*m.display, false, true, image));
}

} // namespace
} // namespace kivrel
