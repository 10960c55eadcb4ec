// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop program's sound path, measured: a machine paced at 60 frames
// a second plays a PSG tone on and off through the voices and the SDL
// device, as the program does. Reported:
//   - how long after the PSG write the device's callback first rendered the
//     tone, and that plus the audio the device holds queued ahead (its
//     buffer): the write-to-output latency, less the sound system's own;
//   - the callbacks' spacing and render times: a callback that came later
//     than the audio it had queued would have let the device run dry.
//
// Usage: kivrel-sound-latency [SECONDS]   (default 60)
// SDL_AUDIODRIVER chooses the driver; "dummy" where there is no sound card.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "machine/machine.h"
#include "sdl/sdl_audio.h"
#include "support/machine_core_access.h"

namespace {

using Clock = std::chrono::steady_clock;

double milliseconds(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// The machine's samples, timed: the device pulls them through this source,
// whose renders are watched for the first sound after a write was marked.
class TimedSource final : public kivrel::SampleSource {
  public:
    explicit TimedSource(kivrel::SampleSource& source) : source_(source) {}

    void markWrite() {
        std::lock_guard lock(mutex_);
        writeTime_ = Clock::now();
        waiting_ = true;
    }
    bool waiting() {
        std::lock_guard lock(mutex_);
        return waiting_;
    }

    struct Figures {
        std::vector<double> latencies; // write to first rendered sound
        std::vector<double> gaps;      // between callback starts
        std::vector<double> renders;   // time spent rendering
        size_t samplesPerCallback = 0;
    };
    Figures figures() {
        std::lock_guard lock(mutex_);
        return figures_;
    }

    void renderSamples(int16_t* out, size_t count) override {
        const Clock::time_point start = Clock::now();
        source_.renderSamples(out, count);
        const Clock::time_point end = Clock::now();
        const bool sound =
            std::any_of(out, out + count, [](int16_t s) { return s > 256 || s < -256; });
        std::lock_guard lock(mutex_);
        if (lastStart_ != Clock::time_point{})
            figures_.gaps.push_back(milliseconds(start - lastStart_));
        lastStart_ = start;
        figures_.renders.push_back(milliseconds(end - start));
        figures_.samplesPerCallback = count;
        if (waiting_ && sound) {
            figures_.latencies.push_back(milliseconds(start - writeTime_));
            waiting_ = false;
        }
    }

  private:
    kivrel::SampleSource& source_;
    std::mutex mutex_;
    Clock::time_point writeTime_;
    Clock::time_point lastStart_;
    bool waiting_ = false;
    Figures figures_;
};

double percentile(std::vector<double> values, double share) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, static_cast<size_t>(share * values.size()));
    return values[index];
}

} // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    // The empty ROM: the processor runs NOPs.
    kivrel::Machine machine{kivrel::MachineConfig{}};
    kivrel::MachineCore& core = kivrel::MachineCoreAccess::core(machine);
    TimedSource voices(machine.sampleSource());
    kivrel::SdlAudioDevice device;
    // The sound started as the program starts it, the device pulling
    // through the timed source; the disk sounds are not needed here.
    if (!device.openDevice(voices) || machine.startSound({}) != kivrel::SoundStartResult::Started) {
        std::fprintf(stderr, "cannot start sound: %s\n", device.lastError().c_str());
        return 1;
    }

    // Frames paced as the program paces them, a tone switched on every
    // fifteenth frame and off five frames later.
    Clock::time_point due = Clock::now();
    const int frames = seconds * 60;
    for (int frame = 0; frame < frames; ++frame) {
        std::this_thread::sleep_until(due);
        if (frame % 15 == 0 && !voices.waiting()) {
            core.portWrite(0x53, 0x80 | 0x0E); // channel 0, period 0x0FE: about 990 Hz
            core.portWrite(0x53, 0x0F);
            voices.markWrite();
            core.portWrite(0x53, 0x90); // full volume
        } else if (frame % 15 == 5) {
            core.portWrite(0x53, 0x9F); // silent
        }
        machine.runFrame();
        due += std::chrono::milliseconds(machine.frameMilliseconds());
    }
    const std::string driver = device.driverName();
    machine.stopSound();
    device.closeDevice();

    const TimedSource::Figures f = voices.figures();
    const double bufferMs = 1000.0 * f.samplesPerCallback / kivrel::SampleSource::kOutputRate;
    size_t late = 0;
    for (double gap : f.gaps)
        if (gap > 2 * bufferMs) ++late;
    std::printf("driver %s, %zu samples per callback (%.1f ms)\n", driver.c_str(),
                f.samplesPerCallback, bufferMs);
    std::printf("tones %zu: write to render p50 %.1f ms, p99 %.1f ms, max %.1f ms\n",
                f.latencies.size(), percentile(f.latencies, 0.5), percentile(f.latencies, 0.99),
                percentile(f.latencies, 1.0));
    std::printf("write to output (render + queued buffer) p99 %.1f ms, max %.1f ms\n",
                percentile(f.latencies, 0.99) + bufferMs, percentile(f.latencies, 1.0) + bufferMs);
    std::printf("callbacks %zu: spacing p50 %.1f ms, max %.1f ms; render max %.3f ms; "
                "callbacks later than two buffers: %zu\n",
                f.renders.size(), percentile(f.gaps, 0.5), percentile(f.gaps, 1.0),
                percentile(f.renders, 1.0), late);
    return 0;
}
