// Programmable sound generator on port 0x53. (Placeholder: state block only.)
#pragma once

#include <array>
#include <cstdint>

#include "core/state_stream.h"

namespace kivrel {

class Psg {
public:
    static constexpr size_t kBlockSize = 44;

    void write(uint8_t value) { (void)value; }
    void reset() {}
    bool load(StateSource& source) {
        std::array<uint8_t, kBlockSize> block{};
        return readBlock(source, block);
    }
    bool save(StateSink& sink) const {
        std::array<uint8_t, kBlockSize> block{};
        return writeBlock(sink, block);
    }
};

} // namespace kivrel
