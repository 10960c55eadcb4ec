// SPDX-License-Identifier: GPL-3.0-or-later
#include "ports/kanji_rom.h"

#include <algorithm>

#include "ports/system_ports.h"

namespace kivrel {

KanjiRom::KanjiRom(const Wiring& wiring)
    : w_(wiring), image_(std::make_unique<uint8_t[]>(kImageSize)) {}

void KanjiRom::load(std::span<const uint8_t> bytes) {
    std::fill_n(image_.get(), kImageSize, 0);
    std::copy_n(bytes.begin(), std::min(bytes.size(), kImageSize), image_.get());
}

void KanjiRom::writePort(uint8_t port, uint8_t value) {
    if (port == 0x7E)
        w_.state.kanjiCode = static_cast<uint16_t>((w_.state.kanjiCode & 0x00FF) | (value << 8));
    else
        w_.state.kanjiCode = static_cast<uint16_t>((w_.state.kanjiCode & 0xFF00) | value);
    w_.state.kanjiState = kUndecoded;
}

uint8_t KanjiRom::readPort(uint16_t port) {
    if (w_.state.kanjiState == kUndecoded) {
        const int row = ((w_.state.kanjiCode >> 8) & 0x7F) - 0x20;
        const int column = w_.state.kanjiCode & 0xFF;
        if (row < 1 || row > 47 || column < 0x20 || column > 0x7F) {
            w_.state.kanjiState = kInvalid;
            return 0x00;
        }
        w_.state.kanjiOffset =
            static_cast<uint32_t>((row - 1) * kRowBytes + (column - 0x20) * kGlyphBytes);
        w_.state.kanjiState = kDecoded;
    }
    if (w_.state.kanjiState != kDecoded) return 0x00;
    // A snapshot can carry any offset: only the glyph bytes inside the image exist.
    const size_t at = static_cast<size_t>(w_.state.kanjiOffset) + ((port >> 8) & 0x1F);
    return at < kImageSize ? image_[at] : 0x00;
}

} // namespace kivrel
