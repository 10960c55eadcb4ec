// SPDX-License-Identifier: GPL-3.0-or-later
// A Z80 on 64 KB of flat RAM with recorded port accesses, for instruction
// tests that check a result and its cycle count together. FlatZ80 runs the
// default model, ExactZ80 the exact one.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <vector>

#include "foundation/clock.h"
#include "z80/z80.h"

namespace kivrel::test {

struct PortAccess {
    uint16_t port;
    uint8_t value;
    bool operator==(const PortAccess&) const = default;
};

template <Z80Model kModel> class FlatMachine;

template <Z80Model kModel> class FlatBus {
  public:
    explicit FlatBus(FlatMachine<kModel>& owner);
    const MemoryPages& memoryPages() const { return pages_; }
    uint8_t portRead(uint16_t port);
    void portWrite(uint16_t port, uint8_t value);
    uint16_t jumpTarget(uint16_t pc) const { return pc; }
    void traceStep() { ++traceCalls; }
    void applyChainAction(uint8_t value);

    std::vector<PortAccess> writes;
    std::vector<uint16_t> reads;
    std::map<uint8_t, uint8_t> inputs; // by low byte of the port; 0xFF otherwise
    std::vector<uint8_t> chainActions;
    std::vector<uint16_t> chainActionPcs; // PC when each action was applied
    int traceCalls = 0;
    // A write to this low byte defers a bus action with the value written,
    // as the machine's ROM switch does.
    int chainPort = -1;

  private:
    FlatMachine<kModel>& owner_;
    MemoryPages pages_{};
};

} // namespace kivrel::test

namespace kivrel {
// Instantiated once each, in flat_z80.cpp: the interpreter is one large function.
extern template class Z80<test::FlatBus<Z80Model::Default>, Z80Model::Default>;
extern template class Z80<test::FlatBus<Z80Model::Exact>, Z80Model::Exact>;
} // namespace kivrel

namespace kivrel::test {

template <Z80Model kModel> class FlatMachine {
  public:
    static constexpr bool kModelIsExact = kModel == Z80Model::Exact;

    FlatMachine() : bus(*this), cpu(bus, counters) {
        cpu.reset();
        counters.runTarget = 1;
    }
    void load(uint16_t address, std::initializer_list<uint8_t> bytes) {
        for (uint8_t b : bytes)
            ram[address++] = b;
    }
    // Runs one instruction and returns the cycles it cost.
    uint32_t step() {
        uint32_t before = counters.cycleCount;
        cpu.stepInstruction();
        return counters.cycleCount - before;
    }
    // Runs a slice until `cycles` have run (at least one instruction).
    uint32_t run(uint16_t cycles) {
        uint32_t before = counters.cycleCount;
        counters.lineCycles = 0;
        counters.runTarget = cycles;
        cpu.runCycles();
        return counters.cycleCount - before;
    }

    std::array<uint8_t, 65536> ram{};
    CycleCounters counters;
    FlatBus<kModel> bus;
    Z80<FlatBus<kModel>, kModel> cpu;
};

using FlatZ80 = FlatMachine<Z80Model::Default>;
using ExactZ80 = FlatMachine<Z80Model::Exact>;

template <Z80Model kModel> FlatBus<kModel>::FlatBus(FlatMachine<kModel>& owner) : owner_(owner) {
    for (int i = 0; i < 4; ++i) {
        pages_.read[i] = owner.ram.data() + i * 0x4000;
        pages_.write[i] = owner.ram.data() + i * 0x4000;
    }
}

template <Z80Model kModel> uint8_t FlatBus<kModel>::portRead(uint16_t port) {
    reads.push_back(port);
    auto it = inputs.find(static_cast<uint8_t>(port));
    return it == inputs.end() ? 0xFF : it->second;
}

template <Z80Model kModel> void FlatBus<kModel>::portWrite(uint16_t port, uint8_t value) {
    writes.push_back({port, value});
    if (chainPort >= 0 && (port & 0xFF) == chainPort) owner_.cpu.deferBusAction(value);
}

template <Z80Model kModel> void FlatBus<kModel>::applyChainAction(uint8_t value) {
    chainActions.push_back(value);
    chainActionPcs.push_back(owner_.cpu.state.pc);
}

} // namespace kivrel::test
