// SPDX-License-Identifier: GPL-3.0-or-later
#include "video/renderer.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "video/crtc.h"
#include "video/picture.h"
#include "video/video_memory.h"

namespace kivrel {

namespace {

// Multiplying by kEveryByte copies a byte into all eight; kLow7 and kHigh serve the byte-wise zero
// test in composite().
constexpr uint64_t kEveryByte = 0x0101010101010101ull;
constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
constexpr uint64_t kHigh = 0x8080808080808080ull;

// A word's bytes in memory order: byte 0 is the leftmost pixel.
constexpr uint64_t byteMask(int position) {
    // The shift picks the byte that sits at memory position `position`. Little-endian position 0
    // is bits 0-7, and big-endian position 0 is bits 56-63.
    const int shift =
        std::endian::native == std::endian::little ? 8 * position : 8 * (7 - position);
    return 0xFFull << shift;
}

// Pattern byte -> 0xFF in the bytes of its one-dots (bit 7 leftmost).
constexpr std::array<uint64_t, 256> makeDotMasks() {
    // For example, pattern 0xA0 sets bytes 0 and 2, which are the first and third pixels.
    std::array<uint64_t, 256> table{};
    for (int pattern = 0; pattern < 256; ++pattern)
        for (int dot = 0; dot < 8; ++dot)
            if (pattern & (0x80 >> dot)) table[pattern] |= byteMask(dot);
    return table;
}

// Four dots (bit 3 leftmost), each two pixels wide.
constexpr std::array<uint64_t, 16> makeWideDotMasks() {
    // For example, nibble 0x9 sets bytes 0, 1, 6 and 7, so each dot covers two pixels.
    std::array<uint64_t, 16> table{};
    for (int nibble = 0; nibble < 16; ++nibble)
        for (int dot = 0; dot < 4; ++dot)
            if (nibble & (0x08 >> dot)) table[nibble] |= byteMask(2 * dot) | byteMask(2 * dot + 1);
    return table;
}

constexpr std::array<uint64_t, 256> kDotMasks = makeDotMasks();
constexpr std::array<uint64_t, 16> kWideDotMasks = makeWideDotMasks();

// Background slot by attribute bits 4-0: transparent, text colour 7, text
// colour 0, text colour 15 - foreground.
constexpr std::array<uint8_t, 32> makeBackgrounds() {
    // Bits 4-3 choose the row. The first row is 0, which composite() treats as transparent. The
    // last row derives from the foreground bits; for example, attribute 0x1A gives 0x5F - 2 =
    // 0x5D.
    std::array<uint8_t, 32> table{};
    for (int a = 0; a < 32; ++a) {
        switch (a >> 3) {
        case 0: table[a] = 0; break;
        case 1: table[a] = 0x57; break;
        case 2: table[a] = 0x50; break;
        default: table[a] = static_cast<uint8_t>(0x5F - (a & 7)); break;
        }
    }
    return table;
}
constexpr std::array<uint8_t, 32> kBackgrounds = makeBackgrounds();

using PixelGroup = std::array<uint8_t, 4>;

// The 4 graphics pixels of a GRAM byte: 320 x 200 (two nibbles, each two
// pixels wide), 640 x 200 (four 2-bit fields giving colours 0, 4, 2, 1) and
// 640 x 200 with mode bit 5 (value 3 gives colour 7).
constexpr std::array<PixelGroup, 256> makeGraphics(int kind) {
    // For example, v = 0xE4 has fields 3, 2, 1, 0: kind 1 gives 0x41, 0x42, 0x44, 0x40, and kind 2
    // gives 0x47 first. Kind 0 makes 0xE4 into 0x4E, 0x4E, 0x44, 0x44.
    std::array<PixelGroup, 256> table{};
    const uint8_t fields[2][4] = {{0x40, 0x44, 0x42, 0x41}, {0x40, 0x44, 0x42, 0x47}};
    for (int v = 0; v < 256; ++v) {
        if (kind == 0) {
            const uint8_t high = static_cast<uint8_t>(0x40 + (v >> 4));
            const uint8_t low = static_cast<uint8_t>(0x40 + (v & 15));
            table[v] = {high, high, low, low};
        } else {
            const auto& f = fields[kind - 1];
            table[v] = {f[(v >> 6) & 3], f[(v >> 4) & 3], f[(v >> 2) & 3], f[v & 3]};
        }
    }
    return table;
}
constexpr std::array<std::array<PixelGroup, 256>, 3> kGraphics{makeGraphics(0), makeGraphics(1),
                                                               makeGraphics(2)};

const std::array<PixelGroup, 256>& graphicsTable(uint8_t mode) {
    // Mode bit 3 clear selects the 320-wide table; with bit 3 set, bit 5 picks between the two
    // 640-wide tables.
    if (!(mode & 0x08)) return kGraphics[0];
    return kGraphics[(mode & 0x20) ? 2 : 1];
}

inline uint64_t load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}
inline void store64(uint8_t* p, uint64_t v) {
    std::memcpy(p, &v, 8);
}

// Text over graphics: each text byte that is not 0 wins.
inline uint64_t composite(uint64_t text, uint64_t graphics) {
    // For each byte, adding 0x7F to its low seven bits sets bit 7 when any of them is set, and
    // ORing the text catches bit 7 itself. A byte such as 0x50 gives 0x80 and a zero byte gives 0.
    // Shifting down to 0 or 1 per byte and multiplying by 0xFF widens that without carries.
    const uint64_t nonZero = (((text & kLow7) + kLow7) | text) & kHigh;
    const uint64_t textMask = (nonZero >> 7) * 0xFF;
    return text | (graphics & ~textMask);
}

// One composed cell: 8 raster lines of up to 16 slot bytes.
struct ScratchCell {
    // Sixteen bytes a line fit one wide cell; narrow cells use the first eight.
    uint8_t line[8][16];
};

} // namespace

// The text layer gets kLayerSpare bytes beyond kLayerSize, and the graphics layer gets exactly
// kLayerSize.
Renderer::Renderer(const Wiring& wiring)
    : w_(wiring), text_(std::make_unique<uint8_t[]>(kLayerSize + kLayerSpare)),
      graphics_(std::make_unique<uint8_t[]>(kLayerSize)) {}

// ---------------------------------------------------------------- layers

void Renderer::decodeGramByte(uint16_t address, uint8_t value, uint8_t mode) {
    // Address bits 14-12 give the raster, and bits 11-7 the band of 4096 bytes. Lines are 512
    // bytes apart, and each GRAM byte yields 4 pixels. For example, 0x1085 gives raster 1, band 1
    // and byte 5, which lands at 4096 + 512 + 20 = 4628.
    const unsigned raster = (address >> 12) & 7;
    const unsigned offset = address & 0x0FFF;
    const size_t at = (offset >> 7) * 4096u + raster * 512u + (offset & 127u) * 4u;
    std::memcpy(graphics_.get() + at, graphicsTable(mode)[value].data(), 4);
}

void Renderer::decodeAllGram(const uint8_t* gram, uint8_t mode) {
    const auto& table = graphicsTable(mode);
    // All 32768 bytes are decoded with one table lookup for the whole pass, at the same positions
    // decodeGramByte() uses.
    for (unsigned address = 0; address < 32768; ++address) {
        const unsigned raster = address >> 12;
        const unsigned offset = address & 0x0FFF;
        const size_t at = (offset >> 7) * 4096u + raster * 512u + (offset & 127u) * 4u;
        std::memcpy(graphics_.get() + at, table[gram[address]].data(), 4);
    }
}

void Renderer::drawCharacter(uint16_t cell, bool wide) {
    const uint8_t* cram = w_.video.cram();
    const uint8_t code = cram[cell];
    const uint8_t attribute = cram[2048 + cell];
    const uint8_t* pattern = w_.video.pcg() + code * 8u;

    uint8_t one, zero;
    // Attribute bit 7 draws pattern ones in slot 0x57 over transparent zeros. Otherwise bit 5
    // swaps foreground and background; for example, 0x0A gives ones 0x52 and zeros 0x57.
    if (attribute & 0x80) {
        one = 0x57;
        zero = 0;
    } else {
        const uint8_t foreground = static_cast<uint8_t>(0x50 + (attribute & 7));
        const uint8_t background = kBackgrounds[attribute & 0x1F];
        one = (attribute & 0x20) ? background : foreground;
        zero = (attribute & 0x20) ? foreground : background;
    }

    // A cell blinks with bit 6 set and bit 7 clear. It stores the colour shown in the off phase,
    // or kBlinkToGraphics when its zeros are transparent. blinkCellCount changes only on
    // transitions between zero and non-zero entries.
    uint8_t& blink = blinkMap_[cell];
    if (!(attribute & 0x80) && (attribute & 0x40)) {
        if (blink == 0) ++blinkCellCount;
        blink = zero != 0 ? zero : kBlinkToGraphics;
    } else {
        if (blink != 0) --blinkCellCount;
        blink = 0;
    }

    // The 8 pattern lines are written 512 bytes apart; a wide cell spreads each nibble over 8
    // bytes, 16 per line.
    const uint64_t oneWord = one * kEveryByte;
    const uint64_t zeroWord = zero * kEveryByte;
    uint8_t* out = text_.get() + layerOffset(cell, 0);
    for (int r = 0; r < 8; ++r, out += 512) {
        const uint8_t dots = pattern[r];
        if (wide) {
            const uint64_t left = kWideDotMasks[dots >> 4];
            const uint64_t right = kWideDotMasks[dots & 15];
            store64(out, (oneWord & left) | (zeroWord & ~left));
            store64(out + 8, (oneWord & right) | (zeroWord & ~right));
        } else {
            const uint64_t mask = kDotMasks[dots];
            store64(out, (oneWord & mask) | (zeroWord & ~mask));
        }
    }
}

// ---------------------------------------------------------------- blinking

void Renderer::characterBlinkStep() {
    // The phase flips once every kBlinkFrames calls. A render is requested only while some cell
    // blinks, so a picture without blinking cells is not redrawn.
    if (++blinkFrameCounter < kBlinkFrames) return;
    blinkFrameCounter = 0;
    blinkPhase ^= 1;
    if (blinkCellCount != 0) {
        blinkActive = true;
        w_.video.renderNeeded = true;
    }
}

void Renderer::clearBlinkMap() {
    // Only the map and its count are cleared; the phase and frame counter keep running.
    blinkMap_.fill(0);
    blinkCellCount = 0;
}

void Renderer::resetBlink() {
    clearBlinkMap();
    blinkPhase = 0;
}

// ---------------------------------------------------------------- render pass

void Renderer::render() {
    Picture& picture = w_.picture;
    auto& dirty = w_.video.dirty;
    constexpr uint8_t kCursor = VideoMemory::kDirtyCursor;
    constexpr uint8_t kComposite = VideoMemory::kDirtyComposite;
    // A pattern mark belongs to the character code, not to the cell: a pass
    // leaves it for the PCG propagation.
    constexpr uint8_t kCellBits = 0x0F;

    const bool cursorOn = w_.crtc.cursorMode & Crtc::kCursorVisible;
    // This check runs before the loop, so the cursor cell is part of the pass. A change with the
    // cursor visible adds the cursor mark; with it hidden, the composite mark clears the old
    // cursor. A cell with any dirty bit outside 0x04 gets the cursor mark back while the cursor is
    // visible.
    if (w_.crtc.cursorAddress < kCells) {
        uint8_t& entry = dirty[w_.crtc.cursorAddress];
        if (w_.crtc.cursorChanged) {
            w_.crtc.cursorChanged = 0;
            entry |= cursorOn ? kCursor : kComposite;
        } else if ((entry & 0xFB) && cursorOn) {
            entry |= kCursor;
        }
    } else {
        // A cursor address of kCells or more shows no cursor. The cell it wraps to is composited
        // again if it still carries the cursor mark.
        uint8_t& entry = dirty[w_.crtc.cursorAddress & (kCells - 1)];
        if (entry & kCursor) entry |= kComposite;
    }

    // Wide cells are 16 dots, so odd columns are skipped. The cell counter still advances each
    // column, so a row of 40 wide cells reads 80 cells.
    const bool wide = w_.video.fortyColumns();
    const int cellWidth = wide ? 16 : 8;
    // The picture has the controller's size: every shown cell lies inside it.
    const int rows = std::min<int>(w_.crtc.rows, picture.height() / 8);
    const int columns = std::min<int>(w_.crtc.columns, picture.width() / 8);
    const int cursorFirst = w_.crtc.cursorStart;
    const int cursorLines = w_.crtc.cursorHeight;

    // Bounds start inverted, so maxRow < 0 afterwards means nothing was drawn.
    int minRow = rows, maxRow = -1, minColumn = columns, maxColumn = -1;
    // The cell number starts at the display start and wraps with & (kCells - 1) as the columns
    // advance.
    uint16_t cell = w_.video.displayStart();
    ScratchCell scratch;
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < columns; ++j, cell = (cell + 1) & (kCells - 1)) {
            if (wide && (j & 1)) continue; // the even column's cell covers it
            const uint8_t entry = dirty[cell] & kCellBits;
            uint8_t blink = blinkMap_[cell];
            // A cell that is neither dirty nor blinking costs one lookup and is skipped.
            if (entry == 0 && blink == 0) continue;
            dirty[cell] &= static_cast<uint8_t>(~kCellBits);
            if (entry & VideoMemory::kDirtyCharacter) {
                // Redrawing the character can change its blink entry, so the value is read again.
                drawCharacter(cell, wide);
                blink = blinkMap_[cell];
            }

            const uint8_t* text = text_.get() + layerOffset(cell, 0);
            // A wide cell takes 16 graphics bytes from the even cell's position.
            const uint16_t graphicsCell = wide ? (cell & 0x7FE) : cell;
            const uint8_t* graphics = graphics_.get() + layerOffset(graphicsCell, 0);
            const int words = wide ? 2 : 1;
            // In phase 0 a blinking cell shows its stored colour or the bare graphics; in phase 1
            // it is composited normally. A cell with a blink entry but no marks is skipped while
            // blinking is inactive.
            if (blinkActive && blink != 0 && blinkPhase == 0) {
                if (blink == kBlinkToGraphics) {
                    for (int r = 0; r < 8; ++r)
                        std::memcpy(scratch.line[r], graphics + r * 512, 8u * words);
                } else {
                    std::memset(scratch.line, blink, sizeof scratch.line);
                }
            } else if (!(blinkActive && blink != 0) && entry == 0) {
                continue;
            } else {
                for (int r = 0; r < 8; ++r)
                    for (int k = 0; k < words; ++k)
                        store64(scratch.line[r] + 8 * k,
                                composite(load64(text + r * 512 + 8 * k),
                                          load64(graphics + r * 512 + 8 * k)));
            }

            // The cursor fills its raster lines with kCursorSlot. The composite mark left on the
            // cell makes the next pass compose it again.
            if ((entry & kCursor) && cursorLines != 0) {
                dirty[cell] |= kComposite;
                for (int r = cursorFirst; r < cursorFirst + cursorLines; ++r)
                    std::memset(scratch.line[r], VideoMemory::kCursorSlot, 16);
            }

            // A wide cell in the last column of an odd count would reach past
            // the picture's right edge.
            const int x = 8 * j;
            if (x + cellWidth <= picture.width()) {
                // Whole words: no call into the library for 8 or 16 bytes.
                for (int r = 0; r < 8; ++r)
                    for (int k = 0; k < words; ++k)
                        store64(picture.row(8 * i + r) + x + 8 * k,
                                load64(scratch.line[r] + 8 * k));
            } else {
                // A cell that reaches past the right edge copies only the bytes that fit.
                const size_t width = static_cast<size_t>(picture.width() - x);
                for (int r = 0; r < 8; ++r)
                    std::memcpy(picture.row(8 * i + r) + x, scratch.line[r], width);
            }
            minRow = std::min(minRow, i);
            maxRow = std::max(maxRow, i);
            minColumn = std::min(minColumn, j);
            maxColumn = std::max(maxColumn, j);
        }
    }

    // The drawn rectangle is in dots. For example, narrow cells in rows 2-3 and columns 10-12,
    // with a cellStep() of 1, give (80, 16, 104, 32).
    if (maxRow < 0) return;
    picture.addDrawn({8 * minColumn, 8 * minRow,
                      std::min(8 * (maxColumn + w_.video.cellStep()), picture.width()),
                      8 * (maxRow + 1)});
}

} // namespace kivrel
