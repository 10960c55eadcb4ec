// Floppy disk controller and drives. (Placeholder: no drives.)
#pragma once

#include <array>
#include <cstdint>

#include "core/state_stream.h"

namespace kivrel {

class Fdc {
public:
    static constexpr size_t kBlockSize = 268;

    void writePort(uint8_t port, uint8_t value) { (void)port, (void)value; }
    uint8_t readPort(uint8_t port) { return (void)port, 0; }

    void reset(bool powerOn) { (void)powerOn; }
    bool load(StateSource& source) {
        std::array<uint8_t, kBlockSize> block{};
        return readBlock(source, block);
    }
    bool save(StateSink& sink) const {
        std::array<uint8_t, kBlockSize> block{};
        return writeBlock(sink, block);
    }
    // Shifts the data deadline before cycleCount is rebased to 0.
    void rebaseClock(uint32_t elapsed) { (void)elapsed; }

    // Frames until the read/write sound stops; 5 after every disk access.
    uint8_t rwSoundTimer = 0;
};

} // namespace kivrel
