// SPDX-License-Identifier: GPL-3.0-or-later
// Rewind: what keeping the machine's state after every frame costs, with a
// program that rewrites the whole screen each frame (the worst ordinary
// case) and with a machine that only waits (the usual one): the time to
// take and record a state, the bytes each frame adds, how many seconds of
// play the default budget holds, and the time to go one frame back.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "frontend/rewind_buffer.h"
#include "machine/machine.h"

namespace {

using kivrel::Machine;
using kivrel::MachineConfig;
using kivrel::RewindBuffer;

// range 0: the screen rewritten every frame; 1: the processor halted.
MachineConfig configFor(int64_t kind, bool& ok) {
    MachineConfig config;
    if (kind == 0) {
        std::ifstream in(std::string(KIVREL_BENCH_Z80_DIR) + "/rewrite_screen.bin",
                         std::ios::binary);
        config.systemRom.assign(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
    } else {
        config.systemRom = {0xF3, 0x76}; // DI; HALT
    }
    ok = !config.systemRom.empty();
    return config;
}

void BM_RewindRecordAFrame(benchmark::State& state) {
    bool ok = false;
    Machine machine(configFor(state.range(0), ok));
    if (!ok) {
        state.SkipWithError("rewrite_screen.bin is missing");
        return;
    }
    for (int i = 0; i < 10; ++i)
        machine.runFrame();
    RewindBuffer buffer(size_t(1) << 40); // nothing dropped: every frame's bytes counted
    // The state's vector is kept from frame to frame, as the program keeps it.
    std::vector<uint8_t> saved;
    machine.saveState(saved);
    buffer.record(saved);
    for (auto _ : state) {
        state.PauseTiming();
        machine.runFrame();
        state.ResumeTiming();
        machine.saveState(saved);
        buffer.record(saved);
    }
    const double perFrame = static_cast<double>(buffer.bytes() - Machine::kStateSize) /
                            static_cast<double>(buffer.frames());
    state.counters["bytes/frame"] = perFrame;
    state.counters["seconds held"] =
        static_cast<double>(RewindBuffer::kDefaultBudget - Machine::kStateSize) / perFrame / 60.0;
}
BENCHMARK(BM_RewindRecordAFrame)->ArgName("idle")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_RewindOneFrameBack(benchmark::State& state) {
    bool ok = false;
    Machine machine(configFor(0, ok));
    if (!ok) {
        state.SkipWithError("rewrite_screen.bin is missing");
        return;
    }
    RewindBuffer buffer;
    std::vector<uint8_t> previous;
    for (auto _ : state) {
        state.PauseTiming();
        if (buffer.frames() == 0) {
            for (int i = 0; i < 600; ++i) {
                machine.runFrame();
                buffer.record(machine.saveState());
            }
        }
        state.ResumeTiming();
        buffer.stepBack(previous);
        machine.loadState(previous);
    }
}
BENCHMARK(BM_RewindOneFrameBack)->Unit(benchmark::kMicrosecond);

} // namespace
