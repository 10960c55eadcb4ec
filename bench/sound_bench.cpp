// SPDX-License-Identifier: GPL-3.0-or-later
// The software mixer's cost: CPU time to render one second of audio at
// 48 kHz, in the 1024-sample pieces the SDL callback asks for. The counter
// audioSecondsPerSecond is how many seconds of audio one core mixes in a
// second; the share of a core sound output takes is 100 / that in percent
// (the budget is 1%, a counter of at least 100).
#include <benchmark/benchmark.h>

#include <array>
#include <vector>

#include "foundation/clock.h"
#include "host/machine_options.h"
#include "sound/psg.h"
#include "sound/voice_mixer.h"

namespace kivrel {
namespace {

// Voices as a busy program leaves them: three tones, noise, a beeper block,
// and the two disk sounds (16-bit) when all eight play.
void startVoices(VoiceMixer& mixer, int count) {
    std::vector<uint8_t> noise(4096), block(2205), effect(2 * 22050);
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<uint8_t>(64 + (i * 37) % 128);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = (i / 11) % 2 ? 224 : 32;
    for (size_t i = 0; i < effect.size(); ++i)
        effect[i] = static_cast<uint8_t>(i * 13);
    const std::array<uint32_t, 3> tones{440, 1234, 5000};
    for (int v = 0; v < count; ++v) {
        switch (v) {
        case 0:
        case 1:
        case 2:
            mixer.createVoice(v, VoiceFormat::common(), Psg::kToneWave.data(),
                              Psg::kToneWave.size());
            mixer.setVoiceRate(v, tones[v]);
            break;
        case 3: mixer.createVoice(v, VoiceFormat::common(), noise.data(), noise.size()); break;
        case 4:
        case 7:
            mixer.createVoice(v, VoiceFormat::common(), block.data(), block.size());
            mixer.setBeepLooping(true);
            break;
        default:
            mixer.createVoice(v, VoiceFormat{1, 22050, 16, 2}, effect.data(), effect.size());
            break;
        }
        mixer.setVoiceVolume(v, -728);
        mixer.playVoice(v);
    }
}

void BM_MixOneSecond(benchmark::State& state) {
    VoiceMixer mixer;
    startVoices(mixer, static_cast<int>(state.range(0)));
    std::array<int16_t, 1024> out{};
    constexpr size_t kSecond = SoundVoices::kOutputRate;
    for (auto _ : state) {
        for (size_t done = 0; done < kSecond; done += out.size()) {
            mixer.renderSamples(out.data(), out.size());
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.counters["audioSecondsPerSecond"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MixOneSecond)->Arg(0)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond);

// A PSG write with its voice commands (the mixer's lock included).
void BM_PsgToneWrite(benchmark::State& state) {
    VoiceMixer mixer;
    startVoices(mixer, 4);
    CycleCounters counters;
    MachineOptions options;
    Psg psg{Psg::Wiring{counters, options, &mixer}};
    psg.reset();
    psg.write(0x90);
    uint8_t period = 0;
    for (auto _ : state) {
        psg.write(static_cast<uint8_t>(0x80 | (period & 0x0F)));
        psg.write(static_cast<uint8_t>(period++ & 0x3F));
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_PsgToneWrite);

} // namespace
} // namespace kivrel
