// SPDX-License-Identifier: GPL-3.0-or-later
// Screenshots: the picture surface as an uncompressed Windows bitmap, the
// way the screenshot commands save it, or as a PNG file (png_writer.h).
//
// Region: the whole surface with the border, else the picture alone at the
// margins. Real size takes every second column and every second row (one of
// the two host lines of each raster line), halving both sides. An 8-bit
// surface gives an 8-bit file with the whole host palette; every other
// depth a 24-bit file.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "frontend/pixel_format.h"

namespace kivrel {

class DisplaySurface;
class Machine;

struct ScreenshotImage {
    int width = 0;
    int height = 0;
    bool indexed = false;
    // Rows top first. Indexed: one palette index per pixel; otherwise blue,
    // green, red per pixel.
    std::vector<uint8_t> pixels;
    std::array<HostColour, 256> palette{};

    HostColour colourAt(int x, int y) const;
};

// False when there is no surface.
bool captureScreenshot(const DisplaySurface& display, bool realSize, bool withBorder,
                       ScreenshotImage& image);

// The machine's own picture, every dot once and nothing else (no border,
// no lamps, no doubled lines): its dot grid as the CRT controller lays it
// out, 640 x 200 for 80 columns. When the text has 40 columns and the
// graphics 320 dots (mode register bits 7 set and 3 clear) every dot of
// the grid is two wide, and the image is 320 x 200. 24-bit colours. False
// when the machine has no picture.
bool captureDots(const Machine& machine, ScreenshotImage& image);

// The bitmap file: file header, information header, the palette (8 bits),
// then the rows bottom first. Rows are padded to 4 bytes, which no picture
// the machine shows needs.
std::vector<uint8_t> encodeBitmap(const ScreenshotImage& image);
constexpr size_t kBitmapHeaderSize = 54;
constexpr size_t kBitmapPaletteSize = 1024;

// Writes the bitmap; an existing file of that name is replaced only when
// the whole file was written. False on failure.
bool writeBitmapFile(const std::string& path, const ScreenshotImage& image);

} // namespace kivrel
