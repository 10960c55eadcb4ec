// SPDX-License-Identifier: GPL-3.0-or-later
// Instruction trace: while it is on, every instruction the processor is
// about to execute is disassembled (without byte columns) into one line for
// the host's trace sink (a front-end writes them to files). The processor
// calls step before each fetch, including the instructions it runs at once
// after EI and after the ROM switch.
#pragma once

#include <string>

namespace kivrel {

class ProcessorView;
class TraceSink;

class Trace {
  public:
    struct Wiring {
        ProcessorView& processor;
        TraceSink* sink; // null: the trace cannot be switched on
    };

    explicit Trace(const Wiring& wiring) : w_(wiring) {}

    // Switches the processor's trace hook on (false without a sink) or off.
    bool setOn(bool on);
    bool on() const { return on_; }
    // One line for the instruction at the program counter. A line the sink
    // refuses ends the trace.
    void step();

  private:
    Wiring w_;
    bool on_ = false;
    std::string line_;
};

} // namespace kivrel
