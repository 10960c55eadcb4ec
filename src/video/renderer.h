// SPDX-License-Identifier: GPL-3.0-or-later
// Screen renderer: turns the video memories into pixels of the picture
// surface.
//
// Two picture layers hold host colour slot numbers, one byte per host pixel,
// indexed by cell address (not by screen position, so scrolling through the
// CRT start address moves no layer pixels):
//   text layer      each cell's character drawn from CRAM and PCG; 0 is
//                   transparent
//   graphics layer  every GRAM byte decoded as it is written, 4 pixels a byte
// Cell w, raster line r lives at (w / 64) * 4096 + r * 512 + (w % 64) * 8.
//
// A render pass visits the shown cells and, for those the dirty map or the
// blink map names, composites text over graphics, adds the cursor or the
// dark blink phase, and writes the cell's 8 raster lines into the picture
// (picture.h). A raster line of a cell is handled as one 64-bit word of 8
// slot bytes (two in 40-column mode).
//
// Attribute byte: bits 2-0 foreground text colour; bits 4-3 background
// (transparent, text colour 7, text colour 0, text colour 15 - foreground);
// bit 5 reverse; bit 6 blink; bit 7 set: foreground colour 7 on transparent,
// no blink, the other bits ignored.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

namespace kivrel {

class Crtc;
class Picture;
class VideoMemory;

class Renderer {
  public:
    static constexpr size_t kLayerSize = 131072;
    // A double-width character at cell 2047 runs 8 bytes past the layer.
    static constexpr size_t kLayerSpare = 16;
    static constexpr size_t kCells = 2048;
    // Blink-map value: the dark phase shows the graphics alone.
    static constexpr uint8_t kBlinkToGraphics = 0x60;
    // Frames per character blink phase.
    static constexpr uint8_t kBlinkFrames = 15;

    struct Wiring {
        VideoMemory& video;
        Crtc& crtc;       // cursor and geometry
        Picture& picture; // drawn into; hears of the rectangle drawn
    };

    explicit Renderer(const Wiring& wiring);
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Draws what the dirty map and the blink map ask for into the picture,
    // and tells it the rectangle drawn.
    void render();

    // Fills the 4 graphics-layer pixels of a GRAM byte; mode bits 3 and 5
    // choose the decoding.
    void decodeGramByte(uint16_t address, uint8_t value, uint8_t mode);
    void decodeAllGram(const uint8_t* gram, uint8_t mode);

    // Every emulated frame, shown or skipped.
    void characterBlinkStep();
    // The blink map and its count (full redraw with re-decode, text layout change).
    void clearBlinkMap();
    // The blink map, its count and the phase (video reset).
    void resetBlink();

    static constexpr size_t layerOffset(uint16_t cell, int raster) {
        return (cell >> 6) * 4096u + static_cast<size_t>(raster) * 512u + (cell & 63u) * 8u;
    }
    const uint8_t* textLayer() const { return text_.get(); }
    const uint8_t* graphicsLayer() const { return graphics_.get(); }
    const std::array<uint8_t, kCells>& blinkMap() const { return blinkMap_; }

    uint16_t blinkCellCount = 0; // nonzero entries of the blink map
    uint8_t blinkPhase = 0;      // 0 the dark phase
    // Set by the first phase change that finds blinking cells; from then on
    // every pass redraws the blinking cells. Never cleared.
    bool blinkActive = false;
    uint8_t blinkFrameCounter = 0;

  private:
    void drawCharacter(uint16_t cell, bool wide);

    Wiring w_;
    std::unique_ptr<uint8_t[]> text_;
    std::unique_ptr<uint8_t[]> graphics_;
    std::array<uint8_t, kCells> blinkMap_{};
};

} // namespace kivrel
