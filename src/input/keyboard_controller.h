// Keyboard controller. (Placeholder: no keys, state block only.)
#pragma once

#include <array>
#include <cstdint>

#include "core/state_stream.h"

namespace kivrel {

class KeyboardController {
public:
    static constexpr size_t kBlockSize = 25;

    explicit KeyboardController(uint8_t& interruptRequest) : interruptRequest_(interruptRequest) {}

    uint8_t readData() { return 0; }
    uint8_t readStatus() { return 0; }
    void writeData(uint8_t) {}
    void writeCommand(uint8_t) {}

    // Frame scheduler, once per frame before the host input is polled.
    void repeatStep() {}
    // The cursor-key joystick bits seen through port 0x51 (active low).
    uint8_t keyJoyBits() const { return 0x3F; }

    void reset() { interruptRequest_ = 0; }
    bool load(StateSource& source) {
        std::array<uint8_t, kBlockSize> block{};
        return readBlock(source, block);
    }
    bool save(StateSink& sink) const {
        std::array<uint8_t, kBlockSize> block{};
        return writeBlock(sink, block);
    }

private:
    uint8_t& interruptRequest_;
};

} // namespace kivrel
