// SPDX-License-Identifier: GPL-3.0-or-later
// Video memories and video ports.
//
//   0x00-0x0F  CRAM at ((port & 0x0F) << 8) | B: 0x00-0x07 characters of cells
//              0-2047, 0x08-0x0F their attributes
//   0x10-0x17  PCG at ((port & 0x07) << 8) | B: 8 bytes per character code,
//              top raster line first, bit 7 the leftmost dot
//   0x80-0xFF  GRAM at ((port & 0x7F) << 8) | B: bits 14-12 raster line,
//              bits 11-0 two bytes per cell (left, right)
//   0x20       mode register: bit 7 40-column text (every second cell, 16 dots
//              wide), bit 6 the 40-column page (odd cells), bit 5 4-colour
//              value 3 shows colour 7, bit 3 640 x 200 graphics (else 320 x 200)
//   0x23       border colour number (write & 0x0F)
//   0x52       palette: entry B & 0x0F, component (B >> 4) & 3 (0 red, 1 green,
//              2 blue, 3 red again), 4-bit intensity in the high nibble
// B is the high byte of the port address. Reads return the stored byte.
//
// Every dot the renderer produces is a host colour slot number 0x40-0x62
// (on a 256-colour host they are used as palette indices 64-98):
//   0x40-0x4F graphics colours, 0x50-0x5F text colours (palette entries or
//   fixed colours, as the system port's switches choose), 0x60 black, 0x61
//   white (the cursor), 0x62 the border.
//
// Changes are tracked per cell address in the dirty map and consumed by the
// renderer once per shown frame; the request flags tell the frame scheduler
// what to do at the end of the frame, and the picture hears of colour and
// border changes and of full redraws.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "foundation/state_block.h"
#include "host/picture_types.h"

namespace kivrel {

class Crtc;
class Picture;
class Renderer;

// The state block: the palette (16 entries of red, green, blue, each a
// 4-bit intensity in the high nibble), the mode register, the border number.
struct VideoState {
    static constexpr size_t kBlockSize = 50;
    static constexpr size_t kPaletteSize = 48;

    std::array<uint8_t, kPaletteSize> palette{};
    uint8_t mode = 0x80;
    uint8_t border = 0;

    // The state block's layout.
    template <class Record, class Io> static constexpr void fields(Record& s, Io& io) {
        io.bytes(s.palette);
        io.u8(s.mode);
        io.u8(s.border);
    }
};
static_assert(blockSize<VideoState>() == VideoState::kBlockSize);

// The system ports' switches the host colour slots follow.
struct ColourSwitches {
    const uint8_t& displayOff;      // every slot black
    const uint8_t& paletteSelect40; // graphics slots from the palette, else the fixed colours
    const uint8_t& paletteSelect50; // text slots likewise
};

class VideoMemory {
  public:
    static constexpr size_t kCramSize = 4096;
    static constexpr size_t kPcgSize = 2048;
    static constexpr size_t kGramSize = 32768;
    static constexpr size_t kBlockSize = VideoState::kBlockSize;
    static constexpr size_t kPaletteSize = VideoState::kPaletteSize;
    static constexpr size_t kCells = 2048;

    // Host colour slots.
    static constexpr uint8_t kGraphicsSlots = 0x40;
    static constexpr uint8_t kTextSlots = 0x50;
    static constexpr uint8_t kBlackSlot = 0x60;
    static constexpr uint8_t kCursorSlot = 0x61;
    static constexpr uint8_t kBorderSlot = 0x62;
    static constexpr uint8_t kFirstSlot = 0x40;
    static constexpr uint8_t kLastSlot = 0x62;

    // Dirty-map bits.
    static constexpr uint8_t kDirtyCharacter = 0x01; // draw the character again
    static constexpr uint8_t kDirtyGraphics = 0x02;  // graphics changed: composite
    static constexpr uint8_t kDirtyCursor = 0x04;    // draw the cursor here
    static constexpr uint8_t kDirtyComposite = 0x08; // composite again
    static constexpr uint8_t kDirtyPattern = 0x10;   // entries 0-255: pattern of that code changed

    // The default palette, also the fixed colours used while a palette
    // group is switched off.
    static constexpr std::array<HostColour, 16> kFixedColours{{
        {0x00, 0x00, 0x00},
        {0x00, 0x00, 0xF0},
        {0x00, 0xF0, 0x00},
        {0x00, 0xF0, 0xF0},
        {0xF0, 0x00, 0x00},
        {0xF0, 0x00, 0xF0},
        {0xF0, 0xF0, 0x00},
        {0xF0, 0xF0, 0xF0},
        {0x10, 0x40, 0x10},
        {0x10, 0x70, 0x20},
        {0xD0, 0x50, 0x20},
        {0xE0, 0x90, 0x20},
        {0x10, 0x50, 0x80},
        {0x10, 0x90, 0xE0},
        {0xF0, 0x70, 0x90},
        {0x80, 0x80, 0x80},
    }};
    // Slot sources for setSlot: 0-15 palette entry n, 16-31 fixed colour n - 16.
    static constexpr uint8_t kFixedSource = 16;

    struct Wiring {
        ColourSwitches switches;
        const Crtc& crtc;   // the display start follows its start address
        Renderer& renderer; // decodes GRAM as it is written
        Picture& picture;   // told of redraws, colour and border changes
    };

    explicit VideoMemory(const Wiring& wiring);
    VideoMemory(const VideoMemory&) = delete;
    VideoMemory& operator=(const VideoMemory&) = delete;

    uint8_t* cram() { return cram_.get(); }
    uint8_t* pcg() { return pcg_.get(); }
    uint8_t* gram() { return gram_.get(); }
    const uint8_t* cram() const { return cram_.get(); }
    const uint8_t* pcg() const { return pcg_.get(); }
    const uint8_t* gram() const { return gram_.get(); }

    // ---- ports ----
    void writeCram(uint16_t address, uint8_t value);
    uint8_t readCram(uint16_t address) const { return cram_[address & 0x0FFF]; }
    void writePcg(uint16_t address, uint8_t value);
    uint8_t readPcg(uint16_t address) const { return pcg_[address & 0x07FF]; }
    void writeGram(uint16_t address, uint8_t value);
    uint8_t readGram(uint16_t address) const { return gram_[address & 0x7FFF]; }
    void writeMode(uint8_t value);
    uint8_t readMode() const { return state.mode; }
    // The mode register itself, for devices that follow it.
    const uint8_t& modeRegister() const { return state.mode; }
    void writeBorder(uint8_t value);
    uint8_t readBorder() const { return state.border; }
    void writePalette(uint16_t port, uint8_t value);
    uint8_t readPalette(uint16_t port) const { return state.palette[paletteIndex(port)]; }

    // ---- state blocks ----
    // Reset, at power-on and for every machine reset: the characters become
    // 0, the attributes 7, PCG and GRAM 0, the palette, mode and border their
    // reset values. The caller then requests a full redraw with re-decode and
    // reloads the host colours.
    void reset();
    // The block over the current state; the loaded mode byte is then
    // applied as a mode register write over the previous mode, so layout and
    // graphics decoding follow it. The caller reloads the host colours and
    // requests a full redraw with re-decode.
    bool load(StateSource& source);
    bool save(StateSink& sink) const { return saveBlock(sink, state); }

    // ---- derived display values ----
    uint8_t mode() const { return state.mode; }
    uint8_t borderNumber() const { return state.border; }
    // Cell address of the top-left shown cell.
    uint16_t displayStart() const { return displayStart_; }
    uint8_t pageOffset() const { return pageOffset_; }
    uint8_t cellStep() const { return cellStep_; }
    bool fortyColumns() const { return state.mode & 0x80; }
    const std::array<uint8_t, kPaletteSize>& palette() const { return state.palette; }
    HostColour paletteColour(uint8_t entry) const;

    // ---- operations for the other video devices ----
    // Full redraw: without re-decode every cell is composited again; with
    // re-decode every character is drawn again and all of GRAM decoded
    // first. Both request a render and a present of the whole picture.
    void requestFullRedraw(bool reDecode);
    // The CRT controller's start address changed: the shown cells move.
    void crtStartChanged();
    // All slots from the current sources (or black while the screen is blanked).
    void reloadHostColours();
    // Slots were loaded: the picture shows them in their new colours.
    void coloursChanged();
    // Slots base..base+15 from the palette (paletteOn) or the fixed colours.
    void loadSlots(uint8_t baseSlot, bool paletteOn);
    void setSlot(uint8_t slot, uint8_t source);
    // Cells showing a character whose pattern changed are drawn again.
    void propagatePcg();

    // ---- host colour slots ----
    HostColour slotColour(uint8_t slot) const { return slotColours_[slot]; }
    // The colour of every byte value used as a slot; values that are no
    // slot are black.
    const std::array<HostColour, 256>& slotColours() const { return slotColours_; }

    VideoState state;

    // ---- change tracking ----
    std::array<uint8_t, kCells> dirty{};
    bool renderNeeded = false;
    bool pcgChanged = false;

  private:
    static size_t paletteIndex(uint16_t port) {
        const uint8_t b = static_cast<uint8_t>(port >> 8);
        const uint8_t component = (b >> 4) & 3;
        return (b & 0x0F) * 3u + (component == 3 ? 0u : component);
    }
    void applyLayout();
    void afterLoad(uint8_t previousMode);

    Wiring w_;

    std::unique_ptr<uint8_t[]> cram_, pcg_, gram_;
    uint16_t displayStart_ = 0;
    uint8_t pageOffset_ = 0;
    uint8_t cellStep_ = 2;

    std::array<HostColour, 256> slotColours_{};
};

} // namespace kivrel
