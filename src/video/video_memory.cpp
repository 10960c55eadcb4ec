// SPDX-License-Identifier: GPL-3.0-or-later
#include "video/video_memory.h"

#include <algorithm>

#include "video/crtc.h"
#include "video/picture.h"
#include "video/renderer.h"

namespace kivrel {

namespace {
void fillDefaultPalette(std::array<uint8_t, VideoMemory::kPaletteSize>& palette) {
    for (size_t i = 0; i < VideoMemory::kFixedColours.size(); ++i) {
        palette[i * 3] = VideoMemory::kFixedColours[i].red;
        palette[i * 3 + 1] = VideoMemory::kFixedColours[i].green;
        palette[i * 3 + 2] = VideoMemory::kFixedColours[i].blue;
    }
}
} // namespace

VideoMemory::VideoMemory(const Wiring& wiring)
    : w_(wiring), cram_(std::make_unique<uint8_t[]>(kCramSize)),
      pcg_(std::make_unique<uint8_t[]>(kPcgSize)), gram_(std::make_unique<uint8_t[]>(kGramSize)) {
    fillDefaultPalette(state.palette);
}

// ---------------------------------------------------------------- ports

void VideoMemory::writeCram(uint16_t address, uint8_t value) {
    address &= 0x0FFF;
    if (cram_[address] == value) return;
    cram_[address] = value;
    // A character and its attribute mark the same cell.
    dirty[address & 0x07FF] |= kDirtyCharacter;
    renderNeeded = true;
}

void VideoMemory::writePcg(uint16_t address, uint8_t value) {
    address &= 0x07FF;
    if (pcg_[address] == value) return;
    pcg_[address] = value;
    dirty[address >> 3] |= kDirtyPattern;
    pcgChanged = true;
}

void VideoMemory::writeGram(uint16_t address, uint8_t value) {
    address &= 0x7FFF;
    if (gram_[address] == value) return;
    gram_[address] = value;
    w_.renderer.decodeGramByte(address, value, state.mode);
    const uint16_t cell = (address & 0x0FFF) >> 1;
    if (fortyColumns()) {
        // A 40-column character covers both cells of the pair.
        dirty[cell & 0x07FE] |= kDirtyGraphics;
        dirty[cell | 1] |= kDirtyGraphics;
    } else {
        dirty[cell] |= kDirtyGraphics;
    }
    renderNeeded = true;
}

void VideoMemory::writeMode(uint8_t value) {
    const uint8_t old = state.mode;
    if (value == old) return;
    const bool reDecode = ((value ^ old) & 0x28) != 0;
    const bool layoutChanges = ((value ^ old) & 0x80) || (((value ^ old) & 0x40) && (old & 0x80));
    state.mode = value;
    if (layoutChanges) {
        applyLayout();
        for (auto& entry : dirty)
            entry |= kDirtyCharacter;
        w_.renderer.clearBlinkMap();
        renderNeeded = true;
    }
    if (reDecode) {
        w_.renderer.decodeAllGram(gram_.get(), state.mode);
        requestFullRedraw(false);
    }
}

void VideoMemory::writeBorder(uint8_t value) {
    state.border = value & 0x0F;
    if (w_.switches.displayOff) return;
    setSlot(kBorderSlot, w_.switches.paletteSelect40 ? state.border : kFixedSource + state.border);
    w_.picture.markColours();
}

void VideoMemory::writePalette(uint16_t port, uint8_t value) {
    const size_t index = paletteIndex(port);
    state.palette[index] = value & 0xF0;
    const uint8_t entry = static_cast<uint8_t>(index / 3);
    // The slots follow also while the screen is blanked.
    if (w_.switches.paletteSelect40) {
        setSlot(static_cast<uint8_t>(kGraphicsSlots + entry), entry);
        w_.picture.markColours();
    }
    if (w_.switches.paletteSelect50) {
        setSlot(static_cast<uint8_t>(kTextSlots + entry), entry);
        w_.picture.markColours();
    }
}

HostColour VideoMemory::paletteColour(uint8_t entry) const {
    const size_t i = (entry & 0x0F) * 3u;
    return {state.palette[i], state.palette[i + 1], state.palette[i + 2]};
}

// ---------------------------------------------------------------- state blocks

void VideoMemory::reset() {
    std::fill_n(cram_.get(), kCells, 0);
    std::fill_n(cram_.get() + kCells, kCells, 7);
    std::fill_n(pcg_.get(), kPcgSize, 0);
    std::fill_n(gram_.get(), kGramSize, 0);
    fillDefaultPalette(state.palette);
    state.mode = 0x80;
    state.border = 0;
    dirty.fill(0);
    w_.renderer.resetBlink();
    applyLayout();
}

bool VideoMemory::load(StateSource& source) {
    const uint8_t previousMode = state.mode;
    if (!loadBlock(source, state)) return false;
    afterLoad(previousMode);
    return true;
}

void VideoMemory::afterLoad(uint8_t previousMode) {
    // The border number indexes the slots: keep it a colour number.
    state.border &= 0x0F;
    const uint8_t loadedMode = state.mode;
    state.mode = previousMode;
    writeMode(loadedMode);
}

// ---------------------------------------------------------------- redraw requests

void VideoMemory::applyLayout() {
    if (fortyColumns()) {
        pageOffset_ = (state.mode >> 6) & 1;
        displayStart_ = static_cast<uint16_t>((w_.crtc.startAddress & 0x07FE) | pageOffset_);
        cellStep_ = 2;
    } else {
        pageOffset_ = 0;
        displayStart_ = w_.crtc.startAddress & 0x07FF;
        cellStep_ = 1;
    }
}

void VideoMemory::crtStartChanged() {
    applyLayout();
    requestFullRedraw(false);
}

void VideoMemory::requestFullRedraw(bool reDecode) {
    if (reDecode) {
        for (auto& entry : dirty)
            entry |= kDirtyCharacter;
        w_.renderer.clearBlinkMap();
        w_.renderer.decodeAllGram(gram_.get(), state.mode);
    } else {
        for (auto& entry : dirty)
            entry |= kDirtyComposite;
    }
    renderNeeded = true;
    w_.picture.markWhole();
}

void VideoMemory::propagatePcg() {
    for (size_t cell = 0; cell < kCells; ++cell) {
        if (dirty[cram_[cell]] & kDirtyPattern) {
            dirty[cell] |= kDirtyCharacter;
            renderNeeded = true;
        }
    }
    for (size_t code = 0; code < 256; ++code)
        dirty[code] &= static_cast<uint8_t>(~kDirtyPattern);
}

// ---------------------------------------------------------------- host colour slots

void VideoMemory::setSlot(uint8_t slot, uint8_t source) {
    if (slot < kFirstSlot || slot > kLastSlot) return;
    const HostColour colour = source < kFixedSource ? paletteColour(source)
                                                    : kFixedColours[(source - kFixedSource) & 0x0F];
    slotColours_[slot] = colour;
    // The border shows graphics colour n: it follows that slot.
    const bool borderSource = slot == kGraphicsSlots + state.border;
    if (borderSource) slotColours_[kBorderSlot] = colour;
    if (borderSource || slot == kBorderSlot) w_.picture.markBorder();
}

void VideoMemory::loadSlots(uint8_t baseSlot, bool paletteOn) {
    for (uint8_t n = 0; n < 16; ++n)
        setSlot(static_cast<uint8_t>(baseSlot + n),
                paletteOn ? n : static_cast<uint8_t>(kFixedSource + n));
}

void VideoMemory::coloursChanged() {
    w_.picture.markColours();
}

void VideoMemory::reloadHostColours() {
    if (w_.switches.displayOff) {
        for (int slot = kFirstSlot; slot <= kLastSlot; ++slot)
            setSlot(static_cast<uint8_t>(slot), kFixedSource + 0);
    } else {
        loadSlots(kGraphicsSlots, w_.switches.paletteSelect40 != 0);
        loadSlots(kTextSlots, w_.switches.paletteSelect50 != 0);
        setSlot(kBlackSlot, kFixedSource + 0);
        setSlot(kCursorSlot, kFixedSource + 7);
    }
    w_.picture.markColours();
}

} // namespace kivrel
