// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontend/memory_view.h"

#include <algorithm>
#include <cstdio>

namespace kivrel {

void ValueHistory::record(uint16_t value) {
    auto first = values_.begin();
    auto found = std::find(first, first + size_, value);
    if (found == first + size_) {
        if (size_ < kCapacity) ++size_;
        found = first + size_ - 1; // the oldest entry, dropped when full
    }
    std::move_backward(first, found, found + 1);
    values_[0] = value;
}

namespace {

constexpr size_t kMaxHexText = 127;

uint32_t parseHex(std::string_view text) {
    text = text.substr(0, kMaxHexText);
    size_t i = 0;
    auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (i < text.size() && blank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    if (i + 2 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
        digit(text[i + 2]) >= 0)
        i += 2;
    uint32_t value = 0;
    for (; i < text.size() && digit(text[i]) >= 0; ++i)
        value = value * 16 + static_cast<uint32_t>(digit(text[i]));
    return negative ? 0u - value : value;
}

void putText(std::string& page, int row, int columns, std::string_view text) {
    const size_t n = std::min(text.size(), static_cast<size_t>(columns));
    page.replace(static_cast<size_t>(row * columns), n, text.substr(0, n));
}

} // namespace

uint16_t parseHexAddress(std::string_view text) {
    return static_cast<uint16_t>(parseHex(text));
}
uint8_t parseHexData(std::string_view text) {
    return static_cast<uint8_t>(parseHex(text));
}

std::string hexAddressText(uint16_t address) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", address);
    return text;
}

std::string hexDataText(uint8_t value) {
    char text[4];
    std::snprintf(text, sizeof text, "%02X", value);
    return text;
}

// ---------------------------------------------------------------- memory dump

MemoryDumpView::MemoryDumpView(DebugViewState& state, MachineDebug& memory)
    : state_(state), memory_(memory) {
    refresh();
}

uint8_t MemoryDumpView::byteAt(uint16_t address) const {
    return memory_.peekRam(address);
}

void MemoryDumpView::refresh() {
    page_.assign(static_cast<size_t>(kViewRows * kColumns), ' ');
    uint16_t address = state_.dumpStart;
    for (int row = 0; row < kViewRows; ++row) {
        char text[kColumns + 1];
        int length = std::snprintf(text, sizeof text, "%04X:", address);
        for (int i = 0; i < 16; ++i)
            length += std::snprintf(text + length, sizeof text - static_cast<size_t>(length),
                                    " %02X", byteAt(static_cast<uint16_t>(address + i)));
        putText(page_, row, kColumns, std::string_view(text, static_cast<size_t>(length)));
        address = static_cast<uint16_t>(address + 16);
        if (address == 0) break;
    }
}

void MemoryDumpView::setStart(uint16_t address) {
    state_.dumpStart = std::min<uint16_t>(static_cast<uint16_t>(address & 0xFFF0), kLastStart);
    refresh();
}

bool MemoryDumpView::scroll(ScrollCode code, int thumbPosition) {
    const uint16_t start = state_.dumpStart;
    int target = start;
    switch (code) {
    case ScrollCode::LineUp:
        if (start >= 16) target = start - 16;
        break;
    case ScrollCode::LineDown:
        if (start < kLastStart) target = start + 16;
        break;
    case ScrollCode::PageUp: target = start < 256 ? 0 : start - 256; break;
    case ScrollCode::PageDown: target = start < 0xFE00 ? start + 256 : kLastStart; break;
    case ScrollCode::ThumbTrack:
        target = std::clamp(thumbPosition, 0, kScrollPositions - 1) * 16;
        break;
    case ScrollCode::Top: target = 0; break;
    case ScrollCode::Bottom: target = kLastStart; break;
    case ScrollCode::ThumbPosition:
    case ScrollCode::Other: return false;
    }
    setStart(static_cast<uint16_t>(target));
    return state_.dumpStart != start;
}

void MemoryDumpView::selectAt(int x, int y, int charWidth, int lineHeight) {
    const int dx = x - 6 * charWidth;
    const int dy = y - 2 * lineHeight;
    if (dx >= 0 && dy >= 0 && charWidth > 0 && lineHeight > 0)
        state_.dumpSelected =
            static_cast<uint16_t>(state_.dumpStart + dx / (3 * charWidth) + (dy / lineHeight) * 16);
    else
        state_.dumpSelected = state_.dumpStart;
}

void MemoryDumpView::enterAddress(uint16_t address) {
    state_.dumpSelected = address;
    state_.dumpAddressHistory.record(address);
    setStart(address);
}

bool MemoryDumpView::writeData(std::string_view addressText, std::string_view dataText) {
    if (addressText.empty()) return false;
    state_.dumpSelected = parseHexAddress(addressText);
    if (dataText.empty()) return false;
    const uint8_t value = parseHexData(dataText);
    state_.dumpAddressHistory.record(state_.dumpSelected);
    state_.dumpDataHistory.record(value);
    memory_.pokeRam(state_.dumpSelected, value);
    if (static_cast<uint16_t>(state_.dumpSelected - state_.dumpStart) < 256) state_.dumpWritten = 1;
    refresh();
    return true;
}

bool MemoryDumpView::dataDialogClosed(bool ok) {
    if (!ok && state_.dumpWritten == 0) return false;
    state_.dumpWritten = 0;
    setStart(state_.dumpSelected);
    return true;
}

// ---------------------------------------------------------------- disassembly

DisassemblyView::DisassemblyView(DebugViewState& state, const MachineDebug& memory,
                                 uint16_t programCounter)
    : state_(state), memory_(memory), start_(programCounter) {
    refresh();
}

void DisassemblyView::refresh() {
    page_.assign(static_cast<size_t>(kViewRows * kColumns), ' ');
    uint16_t address = start_;
    for (int row = 0; row < kViewRows; ++row) {
        uint16_t following = 0;
        const std::string line = memory_.disassemble(address, true, &following);
        putText(page_, row, kColumns, line);
        if (following < address) {
            // The list wrapped past 0xFFFF: nothing further is listed, and
            // stepping down is not possible from here.
            next_ = end_ = 0;
            return;
        }
        if (row == 0) next_ = following;
        address = following;
    }
    end_ = address;
}

void DisassemblyView::setStart(uint16_t address) {
    start_ = address;
    refresh();
}

bool DisassemblyView::scroll(ScrollCode code, int thumbPosition) {
    const uint16_t start = start_;
    int target = start;
    switch (code) {
    case ScrollCode::LineUp:
        if (start > 0) target = start - 1;
        break;
    case ScrollCode::LineDown:
        if (next_ > start) target = next_;
        break;
    case ScrollCode::PageUp: target = start < 32 ? 0 : start - 32; break;
    case ScrollCode::PageDown:
        if (end_ > start) target = end_;
        break;
    case ScrollCode::ThumbTrack:
        target = std::clamp(thumbPosition, 0, kScrollPositions - 1) * 16;
        break;
    case ScrollCode::Top: target = 0; break;
    case ScrollCode::Bottom: target = kBottomStart; break;
    case ScrollCode::ThumbPosition:
    case ScrollCode::Other: return false;
    }
    if (target == start) return false;
    setStart(static_cast<uint16_t>(target));
    return true;
}

void DisassemblyView::enterAddress(uint16_t address) {
    state_.disasmAddressHistory.record(address);
    setStart(address);
}

} // namespace kivrel
