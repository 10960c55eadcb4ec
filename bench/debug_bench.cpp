// SPDX-License-Identifier: GPL-3.0-or-later
// The disassembler alone, and whole frames with the instruction trace on
// (every instruction disassembled and written to a file) against frames
// without it.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "debug/disassembler.h"
#include "frontend/data_output.h"
#include "frontend/user_interface.h"
#include "machine/machine.h"

namespace {

// A loop of ordinary instructions: loads, arithmetic, an indexed store and
// relative jumps.
const std::array<uint8_t, 18> kLoop{
    0x3E, 0x05,             // LD A,05
    0x06, 0x10,             // LD B,10
    0x80,                   // ADD A,B
    0xDD, 0x21, 0x00, 0x80, // LD IX,8000
    0xDD, 0x77, 0x03,       // LD (IX+03),A
    0x10, 0xFB,             // DJNZ back to the store
    0x23,                   // INC HL
    0xEB,                   // EX DE,HL
    0x18, 0xEE,             // JR to the start
};

void Disassemble(benchmark::State& state) {
    std::array<uint8_t, 65536> memory{};
    std::copy(kLoop.begin(), kLoop.end(), memory.begin());
    const auto peek = [&](uint16_t a) { return memory[a]; };
    std::string line;
    uint16_t address = 0;
    for (auto _ : state) {
        address = kivrel::disassemble(peek, address, false, line);
        if (address >= kLoop.size()) address = 0;
        benchmark::DoNotOptimize(line.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Disassemble);

void FramesWithTrace(benchmark::State& state) {
    const bool trace = state.range(0) != 0;
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "kivrel-bench-trace";
    std::filesystem::create_directories(dir);
    const std::string programDir = dir.string() + "/";
    kivrel::SilentUserInterface ui;
    kivrel::TraceFiles files(programDir, ui);
    kivrel::MachineConfig config;
    config.systemRom.assign(kLoop.begin(), kLoop.end());
    kivrel::MachineServices services;
    services.trace = &files;
    kivrel::Machine machine(config, services);
    if (trace) files.start(machine);
    for (auto _ : state)
        machine.runFrame();
    files.stop(machine);
    std::filesystem::remove_all(dir);
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(trace ? "trace on" : "trace off");
}
BENCHMARK(FramesWithTrace)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
