// SPDX-License-Identifier: GPL-3.0-or-later
// The two processor models on the same ZEXDOC-like instruction mix:
// emulated MHz of each alone, and both in one run with the models taking
// turns slice by slice, so that a change in the host's load affects both
// alike. For steadier figures run with
//   --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstring>
#include <memory>

#include "foundation/clock.h"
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

// What an instruction exerciser runs: arithmetic and logic on registers,
// (HL), (IX+d) and the index register halves, the accumulator and flag
// operations, rotates, bit operations (also on (IX+d)), 16-bit arithmetic,
// exchanges, a call and return, a block move and a block search.
// clang-format off
const uint8_t kExerciserMix[] = {
    0x31, 0x00, 0xF0,       //        LD SP,0xF000
    0x21, 0x00, 0x80,       // loop:  LD HL,0x8000
    0xDD, 0x21, 0x00, 0x90, //        LD IX,0x9000
    0xFD, 0x21, 0x00, 0x91, //        LD IY,0x9100
    0x11, 0x00, 0xA0,       //        LD DE,0xA000
    0x06, 0x20,             //        LD B,32
    0x7E,                   // inner: LD A,(HL)
    0x80,                   //        ADD A,B
    0xDD, 0x8E, 0x02,       //        ADC A,(IX+2)
    0xFD, 0x96, 0x01,       //        SUB (IY+1)
    0xAD,                   //        XOR L
    0xE6, 0x7F,             //        AND 0x7F
    0xB4,                   //        OR H
    0xFE, 0x40,             //        CP 0x40
    0x77,                   //        LD (HL),A
    0x34,                   //        INC (HL)
    0x0D,                   //        DEC C
    0x07,                   //        RLCA
    0x27,                   //        DAA
    0x2F,                   //        CPL
    0x37,                   //        SCF
    0x3F,                   //        CCF
    0x4F,                   //        LD C,A
    0xDD, 0x7D,             //        LD A,IXL
    0xFD, 0x84,             //        ADD A,IYH
    0xDD, 0x6F,             //        LD IXL,A
    0xCB, 0x11,             //        RL C
    0xCB, 0x3A,             //        SRL D
    0xCB, 0x5E,             //        BIT 3,(HL)
    0xDD, 0xCB, 0x04, 0xCE, //        SET 1,(IX+4)
    0xDD, 0xCB, 0x04, 0x8E, //        RES 1,(IX+4)
    0xFD, 0xCB, 0x03, 0x56, //        BIT 2,(IY+3)
    0x23,                   //        INC HL
    0xE5,                   //        PUSH HL
    0x19,                   //        ADD HL,DE
    0xED, 0x42,             //        SBC HL,BC
    0xED, 0x7A,             //        ADC HL,SP
    0xE1,                   //        POP HL
    0xEB,                   //        EX DE,HL
    0xEB,                   //        EX DE,HL
    0xD9,                   //        EXX
    0xD9,                   //        EXX
    0xED, 0x44,             //        NEG
    0xCD, 0x69, 0x00,       //        CALL sub
    0x10, 0xBE,             //        DJNZ inner
    0x01, 0x10, 0x00,       //        LD BC,16
    0xED, 0xB0,             //        LDIR
    0x21, 0x00, 0x80,       //        LD HL,0x8000
    0x01, 0x08, 0x00,       //        LD BC,8
    0x3E, 0x55,             //        LD A,0x55
    0xED, 0xB1,             //        CPIR
    0xED, 0x6F,             //        RLD
    0xC3, 0x03, 0x00,       //        JP loop
    0xF5,                   // sub:   PUSH AF
    0xDD, 0x23,             //        INC IX
    0xDD, 0x2B,             //        DEC IX
    0xF1,                   //        POP AF
    0xC9,                   //        RET
};
// clang-format on

constexpr uint16_t kSliceCycles = 60000;

template <Z80Model kModel> class MixRunner {
  public:
    MixRunner() : ram_(std::make_unique<std::array<uint8_t, 65536>>()), bus_(ram_->data()) {
        std::memcpy(ram_->data(), kExerciserMix, sizeof kExerciserMix);
        cpu_.reset();
        cpu_.state.pc = 0;
    }
    // One run slice; returns the cycles it ran.
    uint32_t slice() {
        const uint32_t before = counters_.cycleCount;
        counters_.lineCycles = 0;
        counters_.runTarget = kSliceCycles;
        cpu_.runCycles();
        return counters_.cycleCount - before;
    }

  private:
    std::unique_ptr<std::array<uint8_t, 65536>> ram_;
    FlatBus bus_;
    CycleCounters counters_;
    Z80<FlatBus, kModel> cpu_{bus_, counters_};
};

template <Z80Model kModel> void BM_Z80ExerciserMix(benchmark::State& state) {
    MixRunner<kModel> runner;
    uint64_t cycles = 0;
    for (auto _ : state)
        cycles += runner.slice();
    state.counters["emulated_MHz"] =
        benchmark::Counter(static_cast<double>(cycles) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Z80ExerciserMix<Z80Model::Default>);
BENCHMARK(BM_Z80ExerciserMix<Z80Model::Exact>);

// Both models in turns: each iteration runs one slice of each, timed apart.
void BM_Z80ModelsInTurn(benchmark::State& state) {
    MixRunner<Z80Model::Default> defaultModel;
    MixRunner<Z80Model::Exact> exactModel;
    using Clock = std::chrono::steady_clock;
    double defaultSeconds = 0, exactSeconds = 0;
    uint64_t defaultCycles = 0, exactCycles = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        defaultCycles += defaultModel.slice();
        auto t1 = Clock::now();
        exactCycles += exactModel.slice();
        auto t2 = Clock::now();
        defaultSeconds += std::chrono::duration<double>(t1 - t0).count();
        exactSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    const double defaultMhz = defaultCycles / defaultSeconds / 1e6;
    const double exactMhz = exactCycles / exactSeconds / 1e6;
    state.counters["default_MHz"] = defaultMhz;
    state.counters["exact_MHz"] = exactMhz;
    state.counters["exact_per_default"] = exactMhz / defaultMhz;
}
BENCHMARK(BM_Z80ModelsInTurn)->MinTime(2.0);

} // namespace
} // namespace kivrel
