// SPDX-License-Identifier: GPL-3.0-or-later
// The pictures built into the program: the indicator sprite sheet and the
// five start-up splash pictures. They are drawn by resources/make_images.py
// and compiled in from resources/*.bmp at build time.
#pragma once

#include <cstdint>

#include "host/picture_types.h"

namespace kivrel::builtin {

// Pixels as a bottom-up 24-bit bitmap stores them: the bottom row first,
// each pixel blue, green, red, rows without padding.
struct Image {
    int width;
    int height;
    const uint8_t* pixels;

    HostColour at(int x, int y) const {
        const uint8_t* p = pixels + (static_cast<long>(height - 1 - y) * width + x) * 3;
        return {p[2], p[1], p[0]};
    }
};

// 76 x 176: the lamps for drive A, drive B, CAPS and KANA, off and on, in
// four shapes (see DisplaySurface::IndicatorShape and its kSmallRow ... kLargeColumn).
extern const Image indicators;
// 128 x 64 each; black is transparent.
extern const Image splash1;
extern const Image splash2;
extern const Image splash3;
extern const Image splash4;
extern const Image splash5;

} // namespace kivrel::builtin
