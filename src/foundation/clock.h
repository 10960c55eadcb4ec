// SPDX-License-Identifier: GPL-3.0-or-later
// The machine clock shared by the processor and every device that times
// events in processor cycles.
#pragma once

#include <cstdint>

namespace kivrel {

struct CycleCounters {
    // Cycles run in the current run slice. Wraps at 16 bits; the scheduler
    // subtracts each slice's target afterwards so overshoot carries over.
    uint16_t lineCycles = 0;
    // The value lineCycles must reach for the current run slice to end.
    uint16_t runTarget = 0;
    // The machine clock: every instruction and every device charge adds here.
    uint32_t cycleCount = 0;
    // cycleCount at the start of the current frame.
    uint32_t frameStartCycles = 0;

    // A device that stretches a port access charges the processor this way.
    void charge(uint32_t cycles) {
        lineCycles = static_cast<uint16_t>(lineCycles + cycles);
        cycleCount += cycles;
    }
};

} // namespace kivrel
