// SPDX-License-Identifier: GPL-3.0-or-later
// The demonstration disk on the built-in ROM, screen by screen at 4 MHz:
// the host time an emulated frame costs with its rendering (against the
// 16.7 ms a frame lasts),
// and, with the demo's idle meter switched on (its frame wait then counts
// 35-cycle rounds instead of sleeping), the processor cycles each frame's
// work takes and the frames the demo dropped.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "frontend/disk_files.h"
#include "frontend/display_surface.h"
#include "machine/machine.h"
#include "rom/builtin_rom.h"
#include "support/machine_core_access.h"

namespace kivrel {
namespace {

// Fixed addresses of the demo (demo/layout.inc).
constexpr uint16_t kDropped = 0xF002;
constexpr uint16_t kMeterOn = 0xF004;
constexpr uint16_t kIdleCount = 0xF005;
constexpr uint32_t kIdleRound = 35;

struct Screen {
    const char* name;
    const char* keys; // typed at the start
    int warmup;       // frames before measuring
    bool waits;       // the screen waits for each frame (else it computes)
};

const Screen kScreens[] = {
    {"menu", "", 90, true},
    {"text_attributes", "1", 240, true},
    {"text_40_columns", "1  ", 320, true},
    {"graphics_set_drawing", "2", 150, false},
    {"graphics_set_cycling", "2", 1000, true},
    {"graphics_zone_drawing", "2 ", 130, false},
    {"graphics_zone_robot", "2 ", 400, true},
    {"sound_tune", "3", 120, true},
    {"game_playing", "4\r", 160, true},
    {"disk_test", "5", 150, true},
};

std::string temporaryImage() {
    char name[] = "/tmp/kivrel-demo-bench-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) return {};
    close(fd);
    std::ifstream in(KIVREL_DEMO_IMAGE, std::ios::binary);
    std::ofstream out(name, std::ios::binary);
    out << in.rdbuf();
    return name;
}

void BM_DemoFrame(benchmark::State& state) {
    const Screen& screen = kScreens[state.range(0)];
    state.SetLabel(screen.name);
    const std::string image = temporaryImage();
    // The machine with the front-end's disk files and a 32-bit picture
    // surface, as a window has: frames include rendering and the surface.
    Settings settings;
    DiskFiles files(settings, {});
    MachineConfig config;
    const auto rom = builtinSystemRom();
    config.systemRom.assign(rom.begin(), rom.end());
    config.options.cpuSpeed = 4;
    MachineServices services;
    services.disks = &files;
    Machine machine(config, services);
    files.attach(machine);
    DisplaySurface display(machine, nullptr);
    display.options.dispSplash = false;
    PixelFormat format;
    if (!PixelFormat::forDepth(32, format) || !display.create(format)) {
        state.SkipWithError("no picture surface");
        return;
    }
    const auto runFrame = [&] {
        if (machine.runFrame()) display.update();
    };
    files.insert(0, image, false);
    machine.paste(screen.keys);
    for (int i = 0; i < screen.warmup; ++i)
        runFrame();

    MachineCore& core = MachineCoreAccess::core(machine);
    uint8_t* ram = core.memory.ram();
    if (screen.waits) {
        // 60 frames with the meter on: the cycles not spent waiting.
        ram[kMeterOn] = 1;
        runFrame();
        const uint16_t droppedBefore =
            static_cast<uint16_t>(ram[kDropped] | ram[kDropped + 1] << 8);
        double busySum = 0, busyMax = 0;
        for (int i = 0; i < 60; ++i) {
            runFrame();
            const uint32_t idle = ram[kIdleCount] | ram[kIdleCount + 1] << 8;
            const double budget = core.timing.cyclesPerFrame;
            const double busy = std::max(0.0, budget - idle * double{kIdleRound});
            busySum += busy;
            busyMax = std::max(busyMax, busy);
        }
        const uint16_t droppedAfter = static_cast<uint16_t>(ram[kDropped] | ram[kDropped + 1] << 8);
        ram[kMeterOn] = 0;
        state.counters["busy_cycles_mean"] = busySum / 60;
        state.counters["busy_cycles_max"] = busyMax;
        state.counters["busy_share_max"] = busyMax / 67133.0; // a 16.67 ms frame at 4 MHz
        state.counters["dropped"] = static_cast<uint16_t>(droppedAfter - droppedBefore);
    }
    for (auto _ : state)
        runFrame();
    state.counters["frames_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    unlink(image.c_str());
}
BENCHMARK(BM_DemoFrame)->DenseRange(0, std::size(kScreens) - 1)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace kivrel
