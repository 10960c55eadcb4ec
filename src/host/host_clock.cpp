// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/host_clock.h"

#include <chrono>

namespace kivrel {

uint32_t SystemHostClock::secondsNow() {
    using namespace std::chrono;
    return static_cast<uint32_t>(
        duration_cast<seconds>(system_clock::now().time_since_epoch()).count());
}

uint32_t SystemHostClock::tickMilliseconds() {
    using namespace std::chrono;
    return static_cast<uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

} // namespace kivrel
