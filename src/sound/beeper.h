// Beeper. (Placeholder.)
#pragma once

#include <cstdint>

namespace kivrel {

class Beeper {
public:
    void reset() {}
    void setLevel(uint8_t level) { (void)level; }
    void frameStart() {}
    void frameEnd() {}
    void updateHold(uint16_t cyclesPerMillisecond) { (void)cyclesPerMillisecond; }
    // The beeper's host sound buffer exists.
    bool hasBuffer() const { return false; }
};

} // namespace kivrel
