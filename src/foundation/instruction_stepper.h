// SPDX-License-Identifier: GPL-3.0-or-later
// Lets a device run the processor's next instruction at once and then
// have its own action applied (the ROM switch of the system port takes
// effect only after the instruction that follows the OUT).
#pragma once

#include <cstdint>

namespace kivrel {

class InstructionStepper {
  public:
    virtual ~InstructionStepper() = default;
    // Runs the following instruction, then calls the device back with value.
    virtual void stepThenApply(uint8_t value) = 0;
};

} // namespace kivrel
