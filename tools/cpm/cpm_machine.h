// SPDX-License-Identifier: GPL-3.0-or-later
// A flat 64 KB CP/M machine around the Kivrel Z80: the program is loaded at
// 0x0100, BDOS calls at 0x0005 are trapped (functions 2 and 9 print), and a
// jump to 0x0000 ends the run. The processor model is a template parameter:
// Z80Model::Default is the model the emulator has always run,
// Z80Model::Exact the NMOS chip.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/clock.h"
#include "z80/z80.h"

namespace kivrel::cpm {

template <Z80Model kModel> class CpmMachine;

template <Z80Model kModel> class CpmBus {
  public:
    explicit CpmBus(CpmMachine<kModel>& machine);
    const MemoryPages& memoryPages() const { return pages_; }
    uint8_t portRead(uint16_t) { return 0xFF; }
    void portWrite(uint16_t port, uint8_t value);
    uint16_t jumpTarget(uint16_t pc) const { return pc; }
    void traceStep() {}
    void applyChainAction(uint8_t) {}

  private:
    CpmMachine<kModel>& machine_;
    MemoryPages pages_;
};

template <Z80Model kModel> class CpmMachine {
  public:
    CpmMachine();
    // Loads a .COM image at 0x0100; false when it does not fit.
    bool load(const std::vector<uint8_t>& program);
    // Runs until the program jumps to 0x0000 or maxCycles have run; true
    // when the program ended by itself.
    bool run(uint64_t maxCycles);

    uint64_t cyclesRun() const { return cycles_; }
    const std::string& output() const { return output_; }
    // Output is also echoed to stdout as it arrives when this is set.
    bool echo = false;

    uint8_t ram[65536]{};
    CycleCounters counters;

  private:
    friend class CpmBus<kModel>;
    void bdos();

    CpmBus<kModel> bus_;

  public:
    Z80<CpmBus<kModel>, kModel> cpu;

  private:
    uint64_t cycles_ = 0;
    std::string output_;
};

extern template class CpmMachine<Z80Model::Default>;
extern template class CpmMachine<Z80Model::Exact>;

} // namespace kivrel::cpm

namespace kivrel {
// Instantiated once each, in cpm_machine.cpp: the interpreter is one large function.
extern template class Z80<cpm::CpmBus<Z80Model::Default>, Z80Model::Default>;
extern template class Z80<cpm::CpmBus<Z80Model::Exact>, Z80Model::Exact>;
} // namespace kivrel
