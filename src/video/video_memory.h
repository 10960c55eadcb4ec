// Video memories and video ports. (Placeholder: storage and plain port
// reads/writes only; the full device comes with the video work.)
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "core/state_stream.h"

namespace kivrel {

class VideoMemory {
public:
    static constexpr size_t kCramSize = 4096;
    static constexpr size_t kPcgSize = 2048;
    static constexpr size_t kGramSize = 32768;
    static constexpr size_t kBlockSize = 50;

    VideoMemory();

    uint8_t* cram() { return cram_.get(); }
    uint8_t* pcg() { return pcg_.get(); }
    uint8_t* gram() { return gram_.get(); }
    const uint8_t* cram() const { return cram_.get(); }
    const uint8_t* pcg() const { return pcg_.get(); }
    const uint8_t* gram() const { return gram_.get(); }

    void writeCram(uint16_t address, uint8_t value) { cram_[address & 0x0FFF] = value; }
    uint8_t readCram(uint16_t address) const { return cram_[address & 0x0FFF]; }
    void writePcg(uint16_t address, uint8_t value) { pcg_[address & 0x07FF] = value; }
    uint8_t readPcg(uint16_t address) const { return pcg_[address & 0x07FF]; }
    void writeGram(uint16_t address, uint8_t value) { gram_[address & 0x7FFF] = value; }
    uint8_t readGram(uint16_t address) const { return gram_[address & 0x7FFF]; }
    void writeMode(uint8_t value) { mode_ = value; }
    uint8_t readMode() const { return mode_; }
    void writeBorder(uint8_t value) { border_ = value & 0x0F; }
    uint8_t readBorder() const { return border_; }
    void writePalette(uint16_t port, uint8_t value) { (void)port, (void)value; }
    uint8_t readPalette(uint16_t port) const { return (void)port, 0; }

    void reset(bool clearMemories);
    bool load(StateSource& source);
    bool save(StateSink& sink) const;

    // Host colour slots follow displayOff and the palette-source switches.
    void reloadHostColours() {}
    void loadSlots(uint8_t baseSlot, bool paletteOn) { (void)baseSlot, (void)paletteOn; }
    void propagatePcg() {}

    // Requests consumed once per shown frame.
    bool renderNeeded = false;
    bool pcgChanged = false;
    bool paletteChanged = false;
    bool borderChanged = false;
    uint8_t presentPending = 0;

private:
    std::unique_ptr<uint8_t[]> cram_, pcg_, gram_;
    uint8_t mode_ = 0;
    uint8_t border_ = 0;
};

} // namespace kivrel
