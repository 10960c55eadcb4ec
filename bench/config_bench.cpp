// Snapshot save and load through the machine's state blocks, and the
// settings file read and rewritten.
#include <benchmark/benchmark.h>

#include <string>

#include "frontend/settings_file.h"
#include "foundation/state_stream.h"
#include "machine/machine.h"
#include "frontend/snapshot_file.h"

namespace kivrel {
namespace {

void BM_SnapshotSaveToMemory(benchmark::State& state) {
    Machine machine;
    machine.resetMachine();
    for (auto _ : state) {
        MemoryStateSink sink;
        sink.bytes.reserve(kSnapshotFileSize);
        const auto header = makeSnapshotHeader();
        writeBlock(sink, header);
        machine.saveMachine(sink);
        benchmark::DoNotOptimize(sink.bytes.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSnapshotFileSize));
}
BENCHMARK(BM_SnapshotSaveToMemory);

void BM_SnapshotLoadFromMemory(benchmark::State& state) {
    Machine machine;
    machine.resetMachine();
    MemoryStateSink sink;
    const auto header = makeSnapshotHeader();
    writeBlock(sink, header);
    machine.saveMachine(sink);
    SnapshotFile snapshot(machine, nullptr, nullptr);
    for (auto _ : state) {
        MemoryStateSource source(sink.bytes);
        benchmark::DoNotOptimize(snapshot.loadFrom(source));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSnapshotFileSize));
}
BENCHMARK(BM_SnapshotLoadFromMemory);

void BM_SettingsReadAndRewrite(benchmark::State& state) {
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
