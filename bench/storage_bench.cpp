// SPDX-License-Identifier: GPL-3.0-or-later
// Floppy storage: reading a whole 80-track raw disk (an image the host
// handed to the drive) sector by sector through the controller's ports, at
// NoWait.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "machine/machine.h"
#include "support/machine_core_access.h"

namespace {

using kivrel::Machine;

// A disk whose bytes all differ from their neighbours.
std::vector<uint8_t> patternedImage() {
    // 327680 bytes is 80 tracks of 16 sectors, 1,280 sectors of 256 bytes each.
    std::vector<uint8_t> image(327680);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
    return image;
}

std::vector<uint8_t> readProgram(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A missing or unreadable program aborts the run rather than leaving an empty ROM.
    if (!in) std::abort();
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The Z80 program of read_disk.asm reads the 1,280 sectors; the machine
// runs frames at NoWait until it halts.
void BM_ReadWholeDiskZ80NoWait(benchmark::State& state) {
    kivrel::MachineConfig config;
    // The directory macro is joined to the file name as adjacent string literals, so it must
    // expand to a literal.
    config.systemRom = readProgram(KIVREL_BENCH_Z80_DIR "/read_disk.bin");
    config.options.cpuSpeed = 0;
    auto machine = std::make_unique<Machine>(config);
    if (machine->insertDisk(0, patternedImage(), "disk.1dd", false) != kivrel::DiskInsert::Inserted)
        std::abort();
    kivrel::MachineCore& core = kivrel::MachineCoreAccess::core(*machine);
    uint64_t frames = 0;
    for (auto _ : state) {
        // Each pass restarts the program from reset without inserting the disk again.
        core.resetMachine();
        int n = 0;
        do {
            machine->runFrame();
            ++n;
        } while (!machine->debug().registers().halted && n < 100000);
        frames += static_cast<uint64_t>(n);
        // A nonzero byte at 0xF000 after the run is reported as sector errors.
        if (machine->debug().peekRam(0xF000) != 0) state.SkipWithError("sector errors");
    }
    state.counters["frames"] = benchmark::Counter(static_cast<double>(frames) / state.iterations());
    // Each frame counts as 50/3 ms, about 16.67, so 30 frames a pass give 500 emulated ms.
    state.counters["emulated_ms"] =
        benchmark::Counter(static_cast<double>(frames) * 50.0 / 3.0 / state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 327680);
}
BENCHMARK(BM_ReadWholeDiskZ80NoWait)->Unit(benchmark::kMillisecond);

// The controller alone: the same port sequence from C++.
void BM_ReadWholeDiskPortsOnly(benchmark::State& state) {
    kivrel::MachineConfig config;
    config.options.cpuSpeed = 0;
    auto owner = std::make_unique<Machine>(config);
    if (owner->insertDisk(0, patternedImage(), "disk.1dd", false) != kivrel::DiskInsert::Inserted)
        std::abort();
    kivrel::MachineCore* machine = &kivrel::MachineCoreAccess::core(*owner);
    uint32_t sum = 0;
    for (auto _ : state) {
        // The ports and commands match writeWholeDisk's restore and seek, reading with 0x80 where
        // that writes with 0xA0.
        machine->portWrite(0x34, 0);
        machine->portWrite(0x30, 0x08);
        machine->portRead(0x30);
        for (int t = 0; t < 80; ++t) {
            machine->portWrite(0x33, static_cast<uint8_t>(t));
            machine->portWrite(0x30, 0x18);
            machine->portRead(0x30);
            for (int r = 1; r <= 16; ++r) {
                machine->portWrite(0x32, static_cast<uint8_t>(r));
                machine->portWrite(0x30, 0x80);
                // While bit 1 of the status at 0x30 reads set, a byte is taken from 0x33; the loop
                // ends when it clears.
                while (machine->portRead(0x30) & 0x02)
                    sum += machine->portRead(0x33);
            }
        }
    }
    // Using the sum keeps the compiler from dropping the data reads.
    benchmark::DoNotOptimize(sum);
    // Bytes are counted as the whole disk, 327680 per pass.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 327680);
}
BENCHMARK(BM_ReadWholeDiskPortsOnly)->Unit(benchmark::kMillisecond);

} // namespace
