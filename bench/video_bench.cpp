// Video benchmarks: the render pass over a whole screen (with the layers
// rebuilt, and re-composited only as a scroll does it) on every host pixel
// format, and the whole machine at NoWait rewriting the screen every frame.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <memory>

#include "machine/machine.h"

namespace {

using kivrel::Machine;
using kivrel::PixelFormat;

// A machine with a 640 x 400 picture full of text over graphics.
std::unique_ptr<Machine> screenMachine(int bits, uint8_t mode) {
    auto m = std::make_unique<Machine>();
    m->settings.dispSplash = false;
    PixelFormat format;
    PixelFormat::forDepth(bits, format);
    m->display.create(format);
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
    m->runFrame();
    return m;
}

// Redraw with re-decode: every character drawn, all of GRAM decoded, every
// cell composited and written to the surface.
void BM_FullRedrawWithReDecode(benchmark::State& state) {
    auto m = screenMachine(static_cast<int>(state.range(0)), static_cast<uint8_t>(state.range(1)));
    for (auto _ : state) {
        m->video.requestFullRedraw(true);
        m->renderer.render();
        m->video.presentPending = 0;
        benchmark::DoNotOptimize(m->display.view().pixels);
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
    auto m = screenMachine(static_cast<int>(state.range(0)), 0x00);
    uint8_t start = 0;
    for (auto _ : state) {
        m->portWrite(0x18, 13);
        m->portWrite(0x19, start += 80);
        m->renderer.render();
        m->video.presentPending = 0;
        benchmark::DoNotOptimize(m->display.view().pixels);
    }
}
BENCHMARK(BM_ScrollRecomposite)->ArgName("bits")->Arg(8)->Arg(32)->Unit(benchmark::kMicrosecond);

// The whole machine at NoWait: a program rewrites every cell's text and
// graphics each frame; frames per second as the frame scheduler runs them.
void BM_MachineRewritingTheScreen(benchmark::State& state) {
    auto m = std::make_unique<Machine>();
    m->settings.dispSplash = false;
    PixelFormat format;
    PixelFormat::forDepth(static_cast<int>(state.range(0)), format);
    m->display.create(format);
    std::ifstream in(std::string(KIVREL_BENCH_Z80_DIR) + "/rewrite_screen.bin", std::ios::binary);
    const std::vector<char> program{std::istreambuf_iterator<char>(in),
                                    std::istreambuf_iterator<char>()};
    if (program.empty()) {
        state.SkipWithError("rewrite_screen.bin is missing");
        return;
    }
    std::copy(program.begin(), program.end(), m->memory.rom());
    m->setCpuSpeed(0);
    m->resetMachine();
    for (int i = 0; i < 10; ++i)
        m->runFrame();
    for (auto _ : state)
        m->runFrame();
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MachineRewritingTheScreen)
    ->ArgName("bits")
    ->Arg(8)
    ->Arg(32)
    ->Unit(benchmark::kMicrosecond);

} // namespace
