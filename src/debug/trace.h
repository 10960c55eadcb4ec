// Instruction trace. (Placeholder.)
#pragma once

namespace kivrel {

struct CpuState;

class Trace {
public:
    void step(const CpuState& state) { (void)state; }
};

} // namespace kivrel
