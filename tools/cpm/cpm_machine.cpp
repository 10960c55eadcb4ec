// SPDX-License-Identifier: GPL-3.0-or-later
#include "cpm_machine.h"

#include <cstdio>

namespace kivrel::cpm {

namespace {
constexpr uint16_t kBdosTrap = 0xFE00;
constexpr uint8_t kBdosPort = 0x00;
} // namespace

template <Z80Model kModel> CpmBus<kModel>::CpmBus(CpmMachine<kModel>& machine) : machine_(machine) {
    for (int i = 0; i < 4; ++i) {
        pages_.read[i] = machine.ram + i * 0x4000;
        pages_.write[i] = machine.ram + i * 0x4000;
    }
}

template <Z80Model kModel> void CpmBus<kModel>::portWrite(uint16_t port, uint8_t) {
    if ((port & 0xFF) == kBdosPort) machine_.bdos();
}

template <Z80Model kModel> CpmMachine<kModel>::CpmMachine() : bus_(*this), cpu(bus_, counters) {}

template <Z80Model kModel> bool CpmMachine<kModel>::load(const std::vector<uint8_t>& program) {
    if (program.size() > kBdosTrap - 0x0100) return false;
    for (auto& b : ram)
        b = 0;
    for (size_t i = 0; i < program.size(); ++i)
        ram[0x0100 + i] = program[i];
    ram[0x0000] = 0x76; // warm boot: HALT ends the run
    ram[0x0005] = 0xC3; // JP kBdosTrap; the word at 0x0006 is also the top of the TPA
    ram[0x0006] = kBdosTrap & 0xFF;
    ram[0x0007] = kBdosTrap >> 8;
    ram[kBdosTrap] = 0xD3; // OUT (kBdosPort),A
    ram[kBdosTrap + 1] = kBdosPort;
    ram[kBdosTrap + 2] = 0xC9; // RET
    cpu.reset();
    cpu.state.pc = 0x0100;
    cpu.state.sp = kBdosTrap;
    // Return address 0x0000 on the stack, as CP/M leaves it.
    ram[kBdosTrap - 2] = 0;
    ram[kBdosTrap - 1] = 0;
    cpu.state.sp = kBdosTrap - 2;
    cpu.state.cpuFlags = cpuflag::kInterruptsDisabled;
    cycles_ = 0;
    output_.clear();
    return true;
}

template <Z80Model kModel> void CpmMachine<kModel>::bdos() {
    const CpuState& s = cpu.state;
    auto emit = [&](char c) {
        output_ += c;
        if (echo) {
            std::fputc(c, stdout);
            if (c == '\n') std::fflush(stdout);
        }
    };
    switch (s.c()) {
    case 2: emit(static_cast<char>(s.e())); break;
    case 9:
        for (uint16_t a = s.de, n = 0; ram[a] != '$' && n < 0xFFFF; ++a, ++n)
            emit(static_cast<char>(ram[a]));
        break;
    default: break;
    }
}

template <Z80Model kModel> bool CpmMachine<kModel>::run(uint64_t maxCycles) {
    constexpr uint16_t kSlice = 60000;
    while (cycles_ < maxCycles) {
        counters.runTarget = kSlice;
        uint32_t before = counters.cycleCount;
        cpu.runCycles();
        counters.lineCycles = static_cast<uint16_t>(counters.lineCycles - kSlice);
        cycles_ += static_cast<uint32_t>(counters.cycleCount - before);
        if (cpu.state.halted() && cpu.state.pc == 0x0000) return true;
    }
    return false;
}

template class CpmMachine<Z80Model::Default>;
template class CpmMachine<Z80Model::Exact>;

} // namespace kivrel::cpm

namespace kivrel {
template class Z80<cpm::CpmBus<Z80Model::Default>, Z80Model::Default>;
template class Z80<cpm::CpmBus<Z80Model::Exact>, Z80Model::Exact>;
} // namespace kivrel
