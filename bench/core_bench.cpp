// SPDX-License-Identifier: GPL-3.0-or-later
// The Z80 alone and the whole machine at NoWait.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "foundation/clock.h"
#include "machine/machine.h"
#include "machine/machine_core.h"
#include "z80/z80.h"

namespace kivrel {
namespace {

class FlatBus {
  public:
    explicit FlatBus(uint8_t* ram) {
        for (int i = 0; i < 4; ++i)
            pages_.read[i] = pages_.write[i] = ram + i * 0x4000;
    }
    const MemoryPages& memoryPages() const { return pages_; }
    uint8_t portRead(uint16_t) { return 0xFF; }
    void portWrite(uint16_t, uint8_t) {}
    uint16_t jumpTarget(uint16_t pc) const { return pc; }
    void traceStep() {}
    void applyChainAction(uint8_t) {}

  private:
    MemoryPages pages_{};
};

// A fixed mix: register loads, arithmetic, memory through HL and IX, a CB
// rotate, a call and return, a block move, relative loops.
const uint8_t kInstructionMix[] = {
    0x31, 0x00, 0xF0,       // LD SP,0xF000
    0x21, 0x00, 0x80,       // loop: LD HL,0x8000
    0xDD, 0x21, 0x00, 0x90, // LD IX,0x9000
    0x06, 0x40,             // LD B,64
    0x7E,                   // inner: LD A,(HL)
    0xC6, 0x07,             // ADD A,7
    0x77,                   // LD (HL),A
    0xDD, 0xAE, 0x03,       // XOR (IX+3)
    0xDD, 0x77, 0x01,       // LD (IX+1),A
    0xCB, 0x17,             // RL A
    0x23,                   // INC HL
    0x4F,                   // LD C,A
    0x81,                   // ADD A,C
    0xCD, 0x40, 0x00,       // CALL sub
    0x10, 0xEC,             // DJNZ inner
    0x11, 0x00, 0xA0,       // LD DE,0xA000
    0x01, 0x10, 0x00,       // LD BC,16
    0xED, 0xB0,             // LDIR
    0x18, 0xD9,             // JR loop
};

void BM_Z80InstructionMix(benchmark::State& state) {
    auto ram = std::make_unique<std::array<uint8_t, 65536>>();
    std::memcpy(ram->data(), kInstructionMix, sizeof kInstructionMix);
    (*ram)[0x40] = 0xE5; // sub: PUSH HL ; POP HL ; RET
    (*ram)[0x41] = 0xE1;
    (*ram)[0x42] = 0xC9;
    FlatBus bus(ram->data());
    CycleCounters counters;
    Z80<FlatBus> cpu(bus, counters);
    cpu.reset();
    uint64_t cycles = 0;
    for (auto _ : state) {
        uint32_t before = counters.cycleCount;
        counters.lineCycles = 0;
        counters.runTarget = 60000;
        cpu.runCycles();
        cycles += counters.cycleCount - before;
    }
    state.counters["emulated_MHz"] =
        benchmark::Counter(static_cast<double>(cycles) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Z80InstructionMix);

// A busy program for whole frames: arithmetic, RAM traffic and a stream of
// text-memory writes through the video ports.
const uint8_t kBusyProgram[] = {
    0xF3,             // DI
    0x31, 0x00, 0xF0, // LD SP,0xF000
    0x21, 0x00, 0x80, // loop: LD HL,0x8000
    0x01, 0x00, 0x00, // LD BC,0x0000 (B = address low byte, C = CRAM port 0)
    0x7E,             // inner: LD A,(HL)
    0x3C,             // INC A
    0x77,             // LD (HL),A
    0xED, 0x79,       // OUT (C),A
    0x23,             // INC HL
    0x10, 0xF8,       // DJNZ inner
    0x0C,             // INC C
    0x3E, 0x08,       // LD A,8
    0xB9,             // CP C
    0x20, 0xF2,       // JR NZ,inner
    0x18, 0xEA,       // JR loop
};

// The whole machine as a front-end runs it, at NoWait.
void BM_RunFrameNoWait(benchmark::State& state) {
    MachineConfig config;
    config.systemRom.assign(std::begin(kBusyProgram), std::end(kBusyProgram));
    config.options.cpuSpeed = 0;
    auto machine = std::make_unique<Machine>(config);
    for (auto _ : state)
        machine->runFrame();
    state.counters["frames_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RunFrameNoWait);

// Heap memory one machine holds: its core (core_bytes of it the core's
// own object) and the buffers of the devices.
void BM_MachineMemory(benchmark::State& state) {
    size_t heap = 0;
    const MachineConfig config;
    for (auto _ : state) {
        struct mallinfo2 before = mallinfo2();
        auto machine = std::make_unique<Machine>(config);
        struct mallinfo2 after = mallinfo2();
        heap = after.uordblks - before.uordblks;
        benchmark::DoNotOptimize(machine.get());
    }
    state.counters["heap_bytes"] = static_cast<double>(heap);
    state.counters["core_bytes"] = static_cast<double>(sizeof(MachineCore));
}
BENCHMARK(BM_MachineMemory)->Iterations(10);

} // namespace
} // namespace kivrel
