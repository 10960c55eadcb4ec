// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontend/main_loop_logic.h"

#include <cstdio>

namespace kivrel {

uint32_t measuredKilohertz(uint32_t cycles, uint32_t milliseconds) {
    if (milliseconds == 0) return 0;
    uint32_t khz = cycles / milliseconds;
    if (cycles % milliseconds > milliseconds / 2) ++khz;
    return khz;
}

std::string titleText(bool dispFrame, bool dispClock, uint16_t presentedFrames, uint32_t kilohertz,
                      uint16_t pc) {
    char buffer[96];
    std::string title = "Kivrel v0.17";
    if (dispFrame) {
        std::snprintf(buffer, sizeof buffer, " - %3d fps", presentedFrames);
        title += buffer;
    }
    if (dispClock) {
        std::snprintf(buffer, sizeof buffer, " / %2u.%.03u MHz [%04X]", kilohertz / 1000,
                      kilohertz % 1000, pc);
        title += buffer;
    }
    return title;
}

} // namespace kivrel
