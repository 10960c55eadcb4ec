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

class ProcessorView;
class UserInterface;

class Trace {
  public:
    struct Wiring {
        ProcessorView& processor;
        const std::string& programDir;
        UserInterface& ui;
    };

    explicit Trace(const Wiring& wiring) : w_(wiring) {}

    // Opens the next file and switches the processor's trace hook on; shows
    // "トレースファイルに保存できません。" when the file cannot be created. Returns whether the
    // trace is on.
    bool start();
    // Closes the file and switches the hook off.
    void stop();
    // The menu command: stop when on, else start. Returns whether it is on.
    bool toggle() { return on() ? (stop(), false) : start(); }
    bool on() const { return traceOn != 0; }

    // One line for the instruction at the program counter. A failed write
    // ends the trace silently.
    void step();

    uint8_t traceNumber = 0;
    uint8_t traceOn = 0;

  private:
    Wiring w_;
    HostFile file_;
    std::string line_;
};

} // namespace kivrel
