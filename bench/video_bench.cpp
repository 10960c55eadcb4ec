// SPDX-License-Identifier: GPL-3.0-or-later
// Video benchmarks: the render pass over a whole screen (with the layers
// rebuilt, and re-composited only as a scroll does it) brought onto the
// front-end's surface in every host pixel format, and the whole machine at
// NoWait rewriting the screen every frame.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <memory>

#include "frontend/display_surface.h"
#include "machine/machine.h"
#include "support/machine_core_access.h"

namespace {

using kivrel::DisplaySurface;
using kivrel::Machine;
using kivrel::MachineConfig;
using kivrel::MachineCore;
using kivrel::PixelFormat;

// A machine with the front-end's picture surface in a host pixel format.
struct Screen {
    explicit Screen(int bits, const MachineConfig& config = {})
        : machine(config), core(kivrel::MachineCoreAccess::core(machine)),
          display(machine, nullptr) {
        display.options.dispSplash = false;
        PixelFormat format;
        PixelFormat::forDepth(bits, format);
        display.create(format);
    }
    // A frame as a front-end runs it: the picture onto the surface when shown.
    void runFrame() {
        if (machine.runFrame()) display.update();
    }

    Machine machine;
    MachineCore& core;
    DisplaySurface display;
};

// A machine with a 640 x 400 picture full of text over graphics.
std::unique_ptr<Screen> screenMachine(int bits, uint8_t mode) {
    auto s = std::make_unique<Screen>(bits);
    MachineCore* m = &s->core;
    m->resetMachine();
    m->portWrite(0x20, mode);
    for (int i = 0; i < 2048; ++i)
        m->portWrite(static_cast<uint16_t>(((i & 0xFF) << 8) | (0x10 | (i >> 8))),
                     static_cast<uint8_t>(i * 37));
    for (uint16_t cell = 0; cell < 2048; ++cell) {
        const uint8_t hi = static_cast<uint8_t>(cell >> 8), lo = static_cast<uint8_t>(cell);
        m->portWrite(static_cast<uint16_t>((lo << 8) | hi), static_cast<uint8_t>(cell * 7));
        // Every attribute but blinking: the pass draws each cell once.
        m->portWrite(static_cast<uint16_t>((lo << 8) | (0x08 | hi)),
                     static_cast<uint8_t>(cell & 0xBF));
    }
    for (int a = 0; a < 0x8000; ++a)
        m->portWrite(static_cast<uint16_t>(((a & 0xFF) << 8) | (0x80 | (a >> 8))),
                     static_cast<uint8_t>(a * 13 + (a >> 9)));
    s->runFrame();
    return s;
}

// Redraw with re-decode: every character drawn, all of GRAM decoded, every
// cell composited into the picture, and the picture onto the surface.
void BM_FullRedrawWithReDecode(benchmark::State& state) {
    auto s = screenMachine(static_cast<int>(state.range(0)), static_cast<uint8_t>(state.range(1)));
    for (auto _ : state) {
        s->core.video.requestFullRedraw(true);
        s->core.renderer.render();
        s->display.update();
        benchmark::DoNotOptimize(s->display.view().pixels);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FullRedrawWithReDecode)
    ->ArgNames({"bits", "mode"})
    ->ArgsProduct({{8, 16, 24, 32}, {0x00, 0x80}})
    ->Unit(benchmark::kMicrosecond);

// Scrolling by the CRT start address: the layers stay, every shown cell is
// composited again at its new place.
void BM_ScrollRecomposite(benchmark::State& state) {
    auto s = screenMachine(static_cast<int>(state.range(0)), 0x00);
    uint8_t start = 0;
    for (auto _ : state) {
        s->core.portWrite(0x18, 13);
        s->core.portWrite(0x19, start += 80);
        s->core.renderer.render();
        s->display.update();
        benchmark::DoNotOptimize(s->display.view().pixels);
    }
}
BENCHMARK(BM_ScrollRecomposite)->ArgName("bits")->Arg(8)->Arg(32)->Unit(benchmark::kMicrosecond);

// The whole machine at NoWait: a program rewrites every cell's text and
// graphics each frame; frames per second as the frame scheduler runs them.
void BM_MachineRewritingTheScreen(benchmark::State& state) {
    std::ifstream in(std::string(KIVREL_BENCH_Z80_DIR) + "/rewrite_screen.bin", std::ios::binary);
    MachineConfig config;
    config.systemRom.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (config.systemRom.empty()) {
        state.SkipWithError("rewrite_screen.bin is missing");
        return;
    }
    config.options.cpuSpeed = 0;
    Screen s(static_cast<int>(state.range(0)), config);
    for (int i = 0; i < 10; ++i)
        s.runFrame();
    for (auto _ : state)
        s.runFrame();
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MachineRewritingTheScreen)
    ->ArgName("bits")
    ->Arg(8)
    ->Arg(32)
    ->Unit(benchmark::kMicrosecond);

} // namespace
