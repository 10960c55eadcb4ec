#include "ports/kanji_rom.h"

#include <algorithm>

#include "foundation/host_file.h"
#include "ports/system_ports.h"

namespace kivrel {

KanjiRom::KanjiRom(SystemPortState& state)
    : state_(state), image_(std::make_unique<uint8_t[]>(kImageSize)) {}

void KanjiRom::load(const std::string& path) {
    std::fill_n(image_.get(), kImageSize, 0);
    // A missing file and read errors are not reported; whatever did not
    // arrive stays 0.
    size_t bytesRead = 0;
    readFilePrefix(path, image_.get(), kImageSize, &bytesRead);
}

void KanjiRom::writePort(uint8_t port, uint8_t value) {
    if (port == 0x7E)
        state_.kanjiCode = static_cast<uint16_t>((state_.kanjiCode & 0x00FF) | (value << 8));
    else
        state_.kanjiCode = static_cast<uint16_t>((state_.kanjiCode & 0xFF00) | value);
    state_.kanjiState = kUndecoded;
}

uint8_t KanjiRom::readPort(uint16_t port) {
    if (state_.kanjiState == kUndecoded) {
        const int row = ((state_.kanjiCode >> 8) & 0x7F) - 0x20;
        const int column = state_.kanjiCode & 0xFF;
        if (row < 1 || row > 47 || column < 0x20 || column > 0x7F) {
            state_.kanjiState = kInvalid;
            return 0x00;
        }
        state_.kanjiOffset = static_cast<uint32_t>((row - 1) * kRowBytes + (column - 0x20) * kGlyphBytes);
        state_.kanjiState = kDecoded;
    }
    if (state_.kanjiState != kDecoded) return 0x00;
    // A snapshot can carry any offset: only the glyph bytes inside the image exist.
    const size_t at = static_cast<size_t>(state_.kanjiOffset) + ((port >> 8) & 0x1F);
    return at < kImageSize ? image_[at] : 0x00;
}

} // namespace kivrel
