// SPDX-License-Identifier: GPL-3.0-or-later
// The host's pixel formats for the picture surface: 8 bits per pixel with a
// 256-entry palette, 16 bits with red, green and blue fields given by masks
// (565 by default), 24 bits (blue, green, red bytes) and 32 bits (blue,
// green, red, 0). Surface bytes are always stored in this order, whatever
// the byte order of the host processor.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

#include "host/picture_types.h"

namespace kivrel {

struct PixelFormat {
    uint8_t bitsPerPixel = 32;
    // Only for 16 bits: the fields of a pixel word.
    uint16_t redMask = 0xF800;
    uint16_t greenMask = 0x07E0;
    uint16_t blueMask = 0x001F;

    static constexpr PixelFormat indexed8() { return {8}; }
    static constexpr PixelFormat rgb565() { return {16}; }
    static constexpr PixelFormat rgb555() { return {16, 0x7C00, 0x03E0, 0x001F}; }
    static constexpr PixelFormat bgr24() { return {24}; }
    static constexpr PixelFormat bgrx32() { return {32}; }
    // 8, 16 (565), 24 or 32 bits; false for any other depth.
    static constexpr bool forDepth(int bits, PixelFormat& out) {
        switch (bits) {
        case 8: out = indexed8(); return true;
        case 16: out = rgb565(); return true;
        case 24: out = bgr24(); return true;
        case 32: out = bgrx32(); return true;
        default: return false;
        }
    }

    constexpr int bytesPerPixel() const { return bitsPerPixel / 8; }
    constexpr bool indexed() const { return bitsPerPixel == 8; }
    constexpr bool valid() const {
        if (bitsPerPixel == 16) return redMask && greenMask && blueMask;
        return bitsPerPixel == 8 || bitsPerPixel == 24 || bitsPerPixel == 32;
    }

    // The surface bytes of a colour in the 16-, 24- and 32-bit formats. A
    // 16-bit field keeps the top bits of its component, as many as it is wide.
    constexpr std::array<uint8_t, 4> encode(HostColour c) const {
        if (bitsPerPixel == 16) {
            const uint16_t v = static_cast<uint16_t>(
                field(c.red, redMask) | field(c.green, greenMask) | field(c.blue, blueMask));
            return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), 0, 0};
        }
        return {c.blue, c.green, c.red, 0};
    }

    // The colour of surface bytes in the 16-, 24- and 32-bit formats; a
    // 16-bit field is moved to the top of its byte, its low bits 0.
    constexpr HostColour decode(const uint8_t* p) const {
        if (bitsPerPixel == 16) {
            const uint16_t v = static_cast<uint16_t>(p[0] | (p[1] << 8));
            return {unfield(v, redMask), unfield(v, greenMask), unfield(v, blueMask)};
        }
        return {p[2], p[1], p[0]};
    }

  private:
    static constexpr uint16_t field(uint8_t component, uint16_t mask) {
        const int width = std::popcount(mask);
        const int shift = std::countr_zero(mask);
        if (width >= 8) return static_cast<uint16_t>((component << (shift + width - 8)) & mask);
        return static_cast<uint16_t>(((component >> (8 - width)) << shift) & mask);
    }
    static constexpr uint8_t unfield(uint16_t value, uint16_t mask) {
        const int width = std::popcount(mask);
        const int shift = std::countr_zero(mask);
        const unsigned v = (value & mask) >> shift;
        if (width >= 8) return static_cast<uint8_t>(v >> (width - 8));
        return static_cast<uint8_t>(v << (8 - width));
    }
};

} // namespace kivrel
