// SPDX-License-Identifier: GPL-3.0-or-later
// CRT controller: sixteen 8-bit registers behind an index port and a data
// port.
//
//   0x18 write  select register 0-15 (16 or more is ignored); read: the index
//   0x19 write  write the selected register; read: its stored value
//
// Each value written is bounded by its register (below the lower bound the
// write is ignored, above the upper bound it is masked). Only the registers
// that shape the picture have effects:
//   R1   characters per row (bit 0 cleared)     R6   text rows
//   R10  cursor mode (bits 6-5) and first raster R11  last raster of the cursor
//   R12/R13  display start cell address          R14/R15  cursor cell address
// The timing registers are stored and read back but change nothing: the
// frame is always 262 lines with 200 visible, and a row is 8 raster lines.
#pragma once

#include <array>
#include <cstdint>

#include "foundation/state_block.h"

namespace kivrel {

class Picture;
class VideoMemory;

// The state block: R0-R15 as last accepted (after bounding), then the index.
struct CrtcState {
    static constexpr size_t kBlockSize = 17;
    static constexpr std::array<uint8_t, 16> kResetValues{0x7F, 0x50, 0x60, 0x3A, 0x1F, 0x06,
                                                          0x19, 0x1C, 0xA0, 0x07, 0x70, 0x0F,
                                                          0x00, 0x00, 0x00, 0x00};

    std::array<uint8_t, 16> registers = kResetValues;
    uint8_t index = 0;

    // The state block's layout.
    template <class Record, class Io> static constexpr void fields(Record& s, Io& io) {
        io.bytes(s.registers);
        io.u8(s.index);
    }
};
static_assert(blockSize<CrtcState>() == CrtcState::kBlockSize);

class Crtc {
  public:
    static constexpr size_t kBlockSize = CrtcState::kBlockSize;
    static constexpr std::array<uint8_t, 16> kResetValues = CrtcState::kResetValues;
    static constexpr std::array<uint8_t, 16> kLowerBounds{0x00, 0x00, 0x00, 0x00, 0x00, 0x06,
                                                          0x00, 0x00, 0xA0, 0x00, 0x00, 0x00,
                                                          0x00, 0x00, 0x00, 0x00};
    static constexpr std::array<uint8_t, 16> kUpperBounds{0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x1F,
                                                          0x7F, 0x7F, 0xA0, 0x1F, 0x7F, 0x1F,
                                                          0x3F, 0xFF, 0x3F, 0xFF};
    static constexpr int32_t kDefaultWidth = 640;
    static constexpr int32_t kDefaultHeight = 400;

    // cursorMode bits.
    static constexpr uint8_t kCursorVisible = 0x01;
    static constexpr uint8_t kCursorBlinks = 0x10;

    struct Wiring {
        VideoMemory& video; // redraw requests
        Picture& picture;   // its size follows the controller's
    };

    explicit Crtc(const Wiring& wiring) : w_(wiring) {}
    Crtc(const Crtc&) = delete;
    Crtc& operator=(const Crtc&) = delete;

    // ---- ports ----
    void writeIndex(uint8_t value) {
        if (value < 16) state.index = value;
    }
    uint8_t readIndex() const { return state.index; }
    void writeData(uint8_t value) { writeRegister(state.index, value); }
    uint8_t readData() const { return state.registers[state.index]; }

    // ---- state blocks ----
    // Registers and derived values to their reset values, without running
    // the register effects; displayWidth and displayHeight stay.
    void reset();
    // The block over the current registers, then every register replayed
    // through the write rules so that all derived values and effects are
    // rebuilt. A failed read runs no register effects.
    bool load(StateSource& source);
    bool save(StateSink& sink) const { return saveBlock(sink, state); }

    // Once per emulated frame, shown or skipped.
    void cursorBlinkStep();
    // The reset command's display step: back to 640 x 400, with the
    // geometry-changed sequence when that changes the size.
    void restoreDefaultGeometry();

    const std::array<uint8_t, 16>& registers() const { return state.registers; }

    CrtcState state;

    // ---- derived display values ----
    uint16_t columns = 80;                  // R1 with bit 0 cleared
    uint16_t rows = 25;                     // R6
    int32_t displayWidth = kDefaultWidth;   // 8 x columns host pixels
    int32_t displayHeight = kDefaultHeight; // 16 x rows host pixels
    uint16_t startAddress = 0;              // 0-2047
    uint16_t cursorAddress = 0;             // 0-16383; 2048 and above show no cursor
    uint8_t cursorMode = 0x00;              // kCursorBlinks | kCursorVisible
    uint8_t blinkPeriod = 16;               // frames per cursor blink phase less one
    uint8_t blinkCounter = 0;
    uint8_t cursorStart = 0;  // first raster line
    uint8_t cursorEnd = 7;    // last raster line
    uint8_t cursorHeight = 8; // 0 draws no cursor
    // The cursor moved, changed shape or phase; the renderer clears it.
    uint8_t cursorChanged = 1;

  private:
    void writeRegister(uint8_t index, uint8_t value);
    void updateCursorHeight();
    void geometryChanged();
    void afterLoad();

    Wiring w_;
};

} // namespace kivrel
