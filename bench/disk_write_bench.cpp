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

#include "machine/machine.h"
#include "temporary_disk.h"

namespace {

using kivrel::Machine;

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
void writeWholeDisk(Machine& m, uint8_t pattern) {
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
    StillClock still;
    RacingClock racing;
    kivrel::MachineHost host;
    if (rule == SyncRule::OncePerPass) host.clock = &still;
    if (rule == SyncRule::EveryWrite) host.clock = &racing;
    auto machine = std::make_unique<Machine>(host);
    machine->setCpuSpeed(0);
    kivrel::DiskDrives& drives = machine->fdc.drives();
    if (!drives.insertDisk(0, disk.path(), false)) std::abort();
    uint8_t pattern = 0;
    for (auto _ : state) {
        writeWholeDisk(*machine, pattern++);
        // One disk change per pass: the image is synced as it leaves.
        drives.insertDisk(0, disk.path(), false);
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
