// SPDX-License-Identifier: GPL-3.0-or-later
// The host's time as the machine reads it: seconds of the wall clock seed
// the processor reset's random numbers, and the millisecond tick spaces
// what a front-end does now and then (disk syncs, the splash picture).
#pragma once

#include <cstdint>

namespace kivrel {

class HostClock {
  public:
    virtual ~HostClock() = default;
    virtual uint32_t secondsNow() = 0;
    virtual uint32_t tickMilliseconds() = 0;
};

class SystemHostClock final : public HostClock {
  public:
    uint32_t secondsNow() override;
    uint32_t tickMilliseconds() override;
};

// A clock that always reads the same time, so that runs repeat byte for
// byte: the seconds are the seed of the processor reset's random numbers.
class FixedHostClock final : public HostClock {
  public:
    explicit FixedHostClock(uint32_t seconds = 0, uint32_t milliseconds = 0)
        : seconds_(seconds), milliseconds_(milliseconds) {}
    uint32_t secondsNow() override { return seconds_; }
    uint32_t tickMilliseconds() override { return milliseconds_; }

  private:
    uint32_t seconds_;
    uint32_t milliseconds_;
};

} // namespace kivrel
