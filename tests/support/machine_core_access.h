// SPDX-License-Identifier: GPL-3.0-or-later
// The devices behind a machine's interface, for tests, benchmarks and fuzz
// targets that drive a device directly (a port write, a register, the
// renderer) while a front-end's part (the picture surface, the disk files)
// works on the same machine through machine.h.
#pragma once

#include "machine/machine.h"
#include "machine/machine_core.h"

namespace kivrel {

// A friend of Machine.
class MachineCoreAccess {
  public:
    static MachineCore& core(Machine& machine) { return *machine.core_; }
};

} // namespace kivrel
