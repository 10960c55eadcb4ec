// SPDX-License-Identifier: GPL-3.0-or-later
// The program's single pseudo-random source: the linear congruential
// generator state = state * 214013 + 2531011 (mod 2^32), output
// (state >> 16) & 0x7FFF. It starts from state 1.
#pragma once

#include <cstdint>

namespace kivrel {

class ProgramRandom {
  public:
    void seed(uint32_t value) { state_ = value; }
    uint16_t next() {
        state_ = state_ * 214013u + 2531011u;
        return static_cast<uint16_t>((state_ >> 16) & 0x7FFF);
    }

  private:
    uint32_t state_ = 1;
};

} // namespace kivrel
