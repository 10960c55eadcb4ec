// SPDX-License-Identifier: GPL-3.0-or-later
#include "video/crtc.h"

#include <algorithm>

#include "video/picture.h"
#include "video/video_memory.h"

namespace kivrel {

void Crtc::reset() {
    state = CrtcState{};
    // The derived values do not follow the reset registers: R10 = 0x70 would
    // mean a fast-blinking cursor from raster 16, but there is no cursor.
    columns = 80;
    rows = 25;
    startAddress = 0;
    cursorAddress = 0;
    cursorMode = 0x00;
    blinkPeriod = 16;
    blinkCounter = 0;
    cursorStart = 0;
    cursorEnd = 7;
    cursorHeight = 8;
    cursorChanged = 1;
}

bool Crtc::load(StateSource& source) {
    if (!loadBlock(source, state)) return false;
    afterLoad();
    return true;
}

void Crtc::afterLoad() {
    const uint8_t index = state.index;
    for (uint8_t i = 0; i < 16; ++i) {
        state.index = i;
        writeRegister(i, state.registers[i]);
    }
    // The index comes back as a port write would set it: 16 or more leaves
    // the last replayed register selected.
    writeIndex(index);
}

void Crtc::writeRegister(uint8_t i, uint8_t v) {
    if (v < kLowerBounds[i]) return;
    if (v > kUpperBounds[i]) v &= kUpperBounds[i];
    state.registers[i] = v;
    switch (i) {
    case 1: {
        const uint16_t w = v & 0xFE;
        if (w == 0 || w == columns) break;
        columns = w;
        displayWidth = 8 * w;
        geometryChanged();
        break;
    }
    case 6:
        if (v == 0 || v == rows) break;
        rows = v;
        displayHeight = 16 * v;
        geometryChanged();
        break;
    case 10:
        switch ((v >> 5) & 3) {
        case 0: cursorMode = kCursorVisible; break;
        case 1: cursorMode = 0x00; break;
        case 2:
            cursorMode = kCursorBlinks | kCursorVisible;
            blinkCounter = 0;
            blinkPeriod = 16;
            break;
        default:
            cursorMode = kCursorBlinks | kCursorVisible;
            blinkCounter = 0;
            blinkPeriod = 32;
            break;
        }
        if ((v & 0x1F) != cursorStart) {
            cursorStart = v & 0x1F;
            updateCursorHeight();
        }
        cursorChanged = 1;
        w_.video.renderNeeded = true;
        break;
    case 11: {
        const uint8_t end = v > 7 ? 7 : v;
        if (end == cursorEnd) break;
        cursorEnd = end;
        updateCursorHeight();
        cursorChanged = 1;
        w_.video.renderNeeded = true;
        break;
    }
    case 12:
    case 13: {
        const uint16_t a =
            static_cast<uint16_t>(((state.registers[12] & 7) << 8) | state.registers[13]);
        if (a == startAddress) break;
        startAddress = a;
        w_.video.crtStartChanged();
        break;
    }
    case 14:
    case 15: {
        const uint16_t a =
            static_cast<uint16_t>(((state.registers[14] & 0x3F) << 8) | state.registers[15]);
        if (a == cursorAddress) break;
        cursorAddress = a;
        cursorChanged = 1;
        w_.video.renderNeeded = true;
        break;
    }
    default: break;
    }
}

void Crtc::updateCursorHeight() {
    if (cursorEnd < cursorStart || cursorStart >= 8) {
        cursorHeight = 0;
    } else {
        const int height = cursorEnd - cursorStart + 1;
        cursorHeight = static_cast<uint8_t>(height > 8 ? 8 : height);
    }
}

void Crtc::cursorBlinkStep() {
    if (++blinkCounter <= blinkPeriod) return;
    blinkCounter = 0;
    if (cursorMode & kCursorBlinks) {
        cursorMode ^= kCursorVisible;
        cursorChanged = 1;
        w_.video.renderNeeded = true;
    }
}

void Crtc::geometryChanged() {
    // A raster line is one dot row of the picture; the host shows it twice.
    w_.picture.resize(displayWidth, displayHeight / 2);
    w_.video.requestFullRedraw(false);
}

void Crtc::restoreDefaultGeometry() {
    if (displayWidth == kDefaultWidth && displayHeight == kDefaultHeight) return;
    displayWidth = kDefaultWidth;
    displayHeight = kDefaultHeight;
    geometryChanged();
}

} // namespace kivrel
