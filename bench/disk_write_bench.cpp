// SPDX-License-Identifier: GPL-3.0-or-later
// Floppy storage: writing a whole 80-track raw disk sector by sector
// through the controller's ports, at NoWait, and what syncing the written
// image to the storage device costs. The image lives in the system's
// temporary folder (TMPDIR), which should be on a real disk for the
// figures to mean anything.
//
//   BM_WriteWholeDisk/PacedSync    the program's rule: a drive's writes
//                                  are synced at most once a second
//   BM_WriteWholeDisk/EveryWrite   every sector write synced (no clock)
//   BM_WriteWholeDisk/OncePerPass  one sync per pass (the clock stands
//                                  still after the first), the nearest
//                                  to not syncing at all
// Each pass ends with the disk inserted again, which syncs what waits.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "frontend/disk_files.h"
#include "machine/machine.h"
#include "support/machine_core_access.h"
#include "temporary_disk.h"

namespace {

using kivrel::MachineCore;

// A formatted-looking disk: every byte the format's fill value.
std::vector<char> formattedImage() {
    return std::vector<char>(kivrel::bench::TemporaryDisk::kBytes, '\xE5');
}

// A clock that stands still: after the first sync none is ever due again.
class StillClock final : public kivrel::HostClock {
  public:
    uint32_t secondsNow() override { return 0; }
    uint32_t tickMilliseconds() override { return 5000; }
};

// A clock on which a second passes between any two looks: every write is
// synced at once.
class RacingClock final : public kivrel::HostClock {
  public:
    uint32_t secondsNow() override { return now_ / 1000; }
    uint32_t tickMilliseconds() override { return now_ += 1000; }

  private:
    uint32_t now_ = 0;
};

enum class SyncRule { Paced, EveryWrite, OncePerPass };

// Writes the 1,280 sectors of the disk in drive A: restore, then per track
// a seek and sectors 1-16 written with a pattern.
void writeWholeDisk(MachineCore& m, uint8_t pattern) {
    m.portWrite(0x34, 0);
    m.portWrite(0x30, 0x08);
    m.portRead(0x30);
    for (int t = 0; t < 80; ++t) {
        m.portWrite(0x33, static_cast<uint8_t>(t));
        m.portWrite(0x30, 0x18);
        m.portRead(0x30);
        for (int r = 1; r <= 16; ++r) {
            m.portWrite(0x32, static_cast<uint8_t>(r));
            m.portWrite(0x30, 0xA0);
            uint8_t value = pattern;
            while (m.portRead(0x30) & 0x02)
                m.portWrite(0x33, value++);
        }
    }
}

void BM_WriteWholeDisk(benchmark::State& state, SyncRule rule) {
    kivrel::bench::TemporaryDisk disk(formattedImage());
    // The disk files of a front-end, on the clock that spaces their syncs.
    kivrel::SystemHostClock system;
    StillClock still;
    RacingClock racing;
    kivrel::HostClock* clock = &system;
    if (rule == SyncRule::OncePerPass) clock = &still;
    if (rule == SyncRule::EveryWrite) clock = &racing;
    kivrel::Settings settings;
    kivrel::DiskFiles files(settings, {nullptr, nullptr, nullptr, clock});
    kivrel::MachineConfig config;
    config.options.cpuSpeed = 0;
    kivrel::MachineServices services;
    services.disks = &files;
    auto machine = std::make_unique<kivrel::Machine>(config, services);
    files.attach(*machine);
    if (!files.insert(0, disk.path(), false)) std::abort();
    MachineCore& core = kivrel::MachineCoreAccess::core(*machine);
    uint8_t pattern = 0;
    for (auto _ : state) {
        writeWholeDisk(core, pattern++);
        // One disk change per pass: the image is synced as it leaves.
        files.insert(0, disk.path(), false);
    }
    std::ifstream in(disk.path(), std::ios::binary);
    if (in.get() != static_cast<uint8_t>(pattern - 1))
        state.SkipWithError("the sectors were not written");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 327680);
}
BENCHMARK_CAPTURE(BM_WriteWholeDisk, PacedSync, SyncRule::Paced)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WriteWholeDisk, EveryWrite, SyncRule::EveryWrite)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WriteWholeDisk, OncePerPass, SyncRule::OncePerPass)
    ->Unit(benchmark::kMillisecond);

} // namespace
