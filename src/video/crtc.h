// CRT controller. (Placeholder: register file only.)
#pragma once

#include <array>
#include <cstdint>

#include "core/state_stream.h"

namespace kivrel {

class Crtc {
public:
    static constexpr size_t kBlockSize = 17;

    void writeIndex(uint8_t value) {
        if (value < 16) index_ = value;
    }
    uint8_t readIndex() const { return index_; }
    void writeData(uint8_t value) { registers_[index_] = value; }
    uint8_t readData() const { return registers_[index_]; }

    void reset() {
        registers_ = {};
        index_ = 0;
    }
    bool load(StateSource& source) {
        std::array<uint8_t, kBlockSize> block{};
        if (!readBlock(source, block)) return false;
        for (int i = 0; i < 16; ++i) registers_[i] = block[i];
        index_ = block[16] & 0x0F;
        return true;
    }
    bool save(StateSink& sink) const {
        std::array<uint8_t, kBlockSize> block{};
        for (int i = 0; i < 16; ++i) block[i] = registers_[i];
        block[16] = index_;
        return writeBlock(sink, block);
    }

    // Once per frame.
    void cursorBlinkStep() {}

private:
    std::array<uint8_t, 16> registers_{};
    uint8_t index_ = 0;
};

} // namespace kivrel
