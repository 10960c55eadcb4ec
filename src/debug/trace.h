// Instruction trace: while it is on, every instruction the processor is about
// to execute is disassembled (without byte columns) into "Z80TRACE.nnn" in
// the program directory, one line each. Files are numbered 000-255 per
// program run. The processor calls step before each fetch, including the
// instructions it runs at once after EI and after the ROM switch.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/host_file.h"

namespace kivrel {

class Machine;

class Trace {
public:
    explicit Trace(Machine& machine) : machine_(machine) {}

    // startTrace: opens the next file and switches the processor's trace
    // hook on; shows "トレースファイルに保存できません。" when the file cannot
    // be created. Returns whether the trace is on.
    bool start();
    // stopTrace: closes the file and switches the hook off.
    void stop();
    // The menu command: stop when on, else start. Returns whether it is on.
    bool toggle() { return on() ? (stop(), false) : start(); }
    bool on() const { return traceOn != 0; }

    // traceStep: one line for the instruction at the program counter. A
    // failed write ends the trace silently.
    void step();

    uint8_t traceNumber = 0;
    uint8_t traceOn = 0;

private:
    Machine& machine_;
    HostFile file_;
    std::string line_;
};

} // namespace kivrel
