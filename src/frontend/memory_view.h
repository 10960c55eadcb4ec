// SPDX-License-Identifier: GPL-3.0-or-later
// The contents of the two debugging windows, without any window: the memory
// dump (256 bytes of main RAM as a hexadecimal table, bytes changeable one
// at a time) and the disassembly (sixteen instructions from an address).
//
// Both show a page of 16 rows of fixed-width text (the dump 53 characters a
// row, the disassembly 35) and scroll over the whole 64 KB with a scroll bar
// of 4096 positions, one per 16 bytes. The dump reads and writes the RAM
// array itself, so 0x0000-0x3FFF show and change RAM even while the system
// ROM is mapped there; the disassembly reads through the processor's read
// path and so decodes the ROM where it is mapped. Neither has side effects
// on the machine except the data-change write.
//
// Where each window starts, the last picked dump address and the recently
// entered addresses and data live in DebugViewState for the program's life,
// so the dump reopens where it was left; the disassembly always opens at the
// program counter.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "machine/machine.h"

namespace kivrel {

// Recently entered values, most recent first, at most 16. Recording a value
// already present moves it to the front; a new one goes to the front and
// pushes the oldest out when the list is full.
class ValueHistory {
  public:
    static constexpr int kCapacity = 16;

    void record(uint16_t value);
    int size() const { return size_; }
    // 0 is the most recent.
    uint16_t operator[](int index) const { return values_[static_cast<size_t>(index)]; }

  private:
    std::array<uint16_t, kCapacity> values_{};
    int size_ = 0;
};

struct DebugViewState {
    uint16_t dumpStart = 0;    // a multiple of 16, at most 0xFF00
    uint16_t dumpSelected = 0; // picked by the last right click or dialog
    uint8_t dumpWritten = 0;   // a data-change write hit the shown bytes
    ValueHistory dumpAddressHistory;
    ValueHistory disasmAddressHistory;
    ValueHistory dumpDataHistory;
};

// The scroll bar's requests.
enum class ScrollCode {
    LineUp,
    LineDown,
    PageUp,
    PageDown,
    ThumbTrack,
    ThumbPosition,
    Top,
    Bottom,
    Other
};

inline constexpr int kViewRows = 16;
inline constexpr int kScrollPositions = 4096; // 0-4095, start address / 16
inline constexpr int kScrollPage = 16;

// An address or data box's text read as hexadecimal the way scanf's %x
// reads it: leading blanks, an optional sign and "0x", then hex digits up to
// the first other character; only the first 127 characters count, and a
// text without digits reads 0. The number is cut to 16 or 8 bits.
uint16_t parseHexAddress(std::string_view text);
uint8_t parseHexData(std::string_view text);
// "%04X" and "%02X".
std::string hexAddressText(uint16_t address);
std::string hexDataText(uint8_t value);

class MemoryDumpView {
  public:
    static constexpr int kColumns = 53;
    static constexpr uint16_t kLastStart = 0xFF00;
    static constexpr std::string_view kHeader =
        "ADRS: +0 +1 +2 +3 +4 +5 +6 +7 +8 +9 +A +B +C +D +E +F";

    MemoryDumpView(DebugViewState& state, MachineDebug& memory);

    uint16_t start() const { return state_.dumpStart; }
    uint16_t selected() const { return state_.dumpSelected; }
    int scrollPosition() const { return state_.dumpStart / 16; }
    // 16 rows of kColumns characters, no terminators: "%04X:" and sixteen
    // " %02X" bytes each.
    const std::string& page() const { return page_; }

    // The start becomes address rounded down to 16, at most 0xFF00.
    void setStart(uint16_t address);
    // A scroll bar request (thumbPosition for ThumbTrack); returns whether
    // the start changed.
    bool scroll(ScrollCode code, int thumbPosition = 0);

    // A right click at (x, y) in the window's client area, whose byte
    // columns begin at column 6 and rows at row 2 of charWidth x lineHeight
    // cells: the byte under it becomes the selection (16-bit, not bounded to
    // the shown rows); a click left of or above the table selects the start.
    void selectAt(int x, int y, int charWidth, int lineHeight);
    // The address-input dialog's OK: the address is selected, recorded and
    // shown.
    void enterAddress(uint16_t address);

    // The data-change dialog's "書き込み": an empty address text does
    // nothing; otherwise it becomes the selection, and unless the data text
    // is empty its value is written into RAM at the selection and both are
    // recorded. Returns whether a byte was written.
    bool writeData(std::string_view addressText, std::string_view dataText);
    // The data-change dialog closed: on OK, or after a write into the shown
    // bytes, the view moves to the selection. Returns whether it moved.
    bool dataDialogClosed(bool ok);

    uint8_t byteAt(uint16_t address) const;
    // Rebuilds the page from RAM.
    void refresh();

    DebugViewState& state() { return state_; }

  private:
    DebugViewState& state_;
    MachineDebug& memory_;
    std::string page_;
};

class DisassemblyView {
  public:
    static constexpr int kColumns = 35;
    static constexpr uint16_t kBottomStart = 0xFFE0;

    // Opens at the program counter.
    DisassemblyView(DebugViewState& state, const MachineDebug& memory, uint16_t programCounter);

    uint16_t start() const { return start_; }
    // The second listed instruction and the one after the sixteenth; both 0
    // once the list wrapped past 0xFFFF (its later rows stay blank).
    uint16_t next() const { return next_; }
    uint16_t end() const { return end_; }
    int scrollPosition() const { return start_ / 16; }
    // 16 rows of kColumns characters: the disassembler's lines with byte
    // columns.
    const std::string& page() const { return page_; }

    void setStart(uint16_t address);
    // Line up steps back one byte (the decoding may change), line down one
    // instruction; returns whether the start changed.
    bool scroll(ScrollCode code, int thumbPosition = 0);
    // The address-input dialog's OK.
    void enterAddress(uint16_t address);

    DebugViewState& state() { return state_; }

  private:
    void refresh();

    DebugViewState& state_;
    const MachineDebug& memory_;
    uint16_t start_ = 0;
    uint16_t next_ = 0;
    uint16_t end_ = 0;
    std::string page_;
};

} // namespace kivrel
