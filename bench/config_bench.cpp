// SPDX-License-Identifier: GPL-3.0-or-later
// Snapshot save and load through the machine's state blocks, and the
// settings file read and rewritten.
#include <benchmark/benchmark.h>

#include <string>

#include "frontend/settings_file.h"
#include "frontend/snapshot_file.h"
#include "frontend/user_interface.h"
#include "machine/machine.h"

namespace kivrel {
namespace {

// A machine and the snapshot operations around it.
struct SnapshotRig {
    Machine machine{MachineConfig{}};
    Settings settings;
    std::string fixedDir;
    SilentUserInterface ui;
    // Declared after the machine, settings, directory and interface because members are
    // initialized in declaration order; placed earlier, it would be handed members not yet
    // constructed.
    SnapshotFile snapshot{machine, settings, fixedDir, ui, nullptr, nullptr};
};

void BM_SnapshotSaveToMemory(benchmark::State& state) {
    SnapshotRig rig;
    for (auto _ : state) {
        // Each pass builds a whole snapshot as a new vector, so its allocation is part of the
        // measured time.
        const std::vector<uint8_t> bytes = rig.snapshot.snapshotBytes();
        benchmark::DoNotOptimize(bytes.data());
    }
    // Throughput is counted as kSnapshotFileSize per pass rather than from the vector's size.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSnapshotFileSize));
}
BENCHMARK(BM_SnapshotSaveToMemory);

void BM_SnapshotLoadFromMemory(benchmark::State& state) {
    SnapshotRig rig;
    // The snapshot is taken once before the loop, so only loading is timed, with the same bytes
    // each pass.
    const std::vector<uint8_t> bytes = rig.snapshot.snapshotBytes();
    for (auto _ : state)
        benchmark::DoNotOptimize(rig.snapshot.loadFrom(bytes));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSnapshotFileSize));
}
BENCHMARK(BM_SnapshotLoadFromMemory);

void BM_SettingsReadAndRewrite(benchmark::State& state) {
    // Default settings written over empty text give a complete file for the parser to read each
    // pass.
    const std::string file = updateSettingsText("", Settings{});
    for (auto _ : state) {
        const Settings settings = parseSettings(file);
        benchmark::DoNotOptimize(updateSettingsText(file, settings));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_SettingsReadAndRewrite);

} // namespace
} // namespace kivrel
