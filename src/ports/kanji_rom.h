// SPDX-License-Identifier: GPL-3.0-or-later
// Kanji ROM port: 16 x 16 glyphs of JIS rows 0x21-0x4F, 32 bytes each.
//
//   0x7E write  high byte of the JIS code (bit 7 ignored)
//   0x7F write  low byte of the JIS code (0x20-0x7F valid)
//   0x7E/0x7F read  glyph byte B & 0x1F of the selected code (B is the high
//               byte of the port address); 0x00 for an invalid code
//
// The code is decoded once, at the first read after a code write, into the
// glyph's offset in the 144,384-byte ROM image. Code, offset and decoding
// state live in the system ports' state block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace kivrel {

struct SystemPortState;

class KanjiRom {
  public:
    static constexpr size_t kImageSize = 144384;
    static constexpr size_t kRowBytes = 3072;
    static constexpr size_t kGlyphBytes = 32;

    // kanjiState values.
    static constexpr uint8_t kUndecoded = 0;
    static constexpr uint8_t kInvalid = 1;
    static constexpr uint8_t kDecoded = 2;

    struct Wiring {
        SystemPortState& state; // code, offset and decoding state live there
    };

    explicit KanjiRom(const Wiring& wiring);
    KanjiRom(const KanjiRom&) = delete;
    KanjiRom& operator=(const KanjiRom&) = delete;

    // Fills the image from the bytes: what they lack stays 0, and bytes
    // beyond the image are ignored. The kanji ROM is optional: no bytes
    // leave every glyph 0.
    void load(std::span<const uint8_t> bytes);

    void writePort(uint8_t port, uint8_t value);
    uint8_t readPort(uint16_t port);

    const uint8_t* image() const { return image_.get(); }
    uint8_t* image() { return image_.get(); }

  private:
    Wiring w_;
    std::unique_ptr<uint8_t[]> image_;
};

} // namespace kivrel
