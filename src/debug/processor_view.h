// SPDX-License-Identifier: GPL-3.0-or-later
// What the debugging aids see of the machine. The machine layer provides
// both views; reading through them has no side effect on the machine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "z80/cpu_state.h"

namespace kivrel {

// The processor's memory: its read path (the system ROM where it is mapped)
// and the 64 KB RAM array itself, also the part under the ROM, which the
// memory dump shows and changes.
class ProcessorMemory {
  public:
    static constexpr size_t kRamSize = 65536;

    virtual uint8_t read(uint16_t address) const = 0;
    virtual uint8_t* ram() = 0;
    virtual const uint8_t* ram() const = 0;

  protected:
    ~ProcessorMemory() = default;
};

// The processor and the memories, as the trace and the data output see
// them, and the switch of the processor's trace hook.
class ProcessorView {
  public:
    virtual const CpuState& registers() const = 0;
    virtual const ProcessorMemory& memory() const = 0;
    virtual std::span<const uint8_t> cram() const = 0;
    virtual std::span<const uint8_t> pcg() const = 0;
    virtual std::span<const uint8_t> gram() const = 0;
    // While on, the processor calls the trace before every instruction.
    virtual void setTracing(bool on) = 0;

  protected:
    ~ProcessorView() = default;
};

} // namespace kivrel
