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
#include "frontend/sound_startup.h"
#include "sdl/sdl_audio.h"
#include "sound/voice_mixer.h"

namespace {

using Clock = std::chrono::steady_clock;

double milliseconds(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// The voices, timed: every call goes to the mixer; the device's renders are
// watched for the first sound after a write was marked.
class TimedVoices final : public kivrel::SoundVoices {
  public:
    explicit TimedVoices(kivrel::VoiceMixer& mixer) : mixer_(mixer) {}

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

    bool setVoiceRate(int v, uint32_t f) override { return mixer_.setVoiceRate(v, f); }
    bool setVoiceVolume(int v, int32_t vol) override { return mixer_.setVoiceVolume(v, vol); }
    bool playVoice(int v) override { return mixer_.playVoice(v); }
    bool stopVoice(int v) override { return mixer_.stopVoice(v); }
    bool writeVoice(int v, const uint8_t* d, size_t n) override {
        return mixer_.writeVoice(v, d, n);
    }
    bool replaceVoice(int v, const uint8_t* d, size_t n) override {
        return mixer_.replaceVoice(v, d, n);
    }
    void pauseVoices() override { mixer_.pauseVoices(); }
    void resumeVoices(uint8_t mask) override { mixer_.resumeVoices(mask); }
    bool voicePlaying(int v) const override { return mixer_.voicePlaying(v); }
    bool voicePresent(int v) const override { return mixer_.voicePresent(v); }
    bool createVoice(int v, const kivrel::VoiceFormat& f, const uint8_t* d, size_t n) override {
        return mixer_.createVoice(v, f, d, n);
    }
    void releaseVoices() override { mixer_.releaseVoices(); }
    void setBeepLooping(bool looping) override { mixer_.setBeepLooping(looping); }

    void renderSamples(int16_t* out, size_t count) override {
        const Clock::time_point start = Clock::now();
        mixer_.renderSamples(out, count);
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
    kivrel::VoiceMixer& mixer_;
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
    kivrel::VoiceMixer mixer;
    TimedVoices voices(mixer);
    kivrel::SdlAudioDevice device;
    kivrel::MachineHost host;
    host.voices = &voices;
    host.soundDevice = &device;
    kivrel::Machine machine(host);
    machine.resetMachine(); // the empty ROM: the processor runs NOPs
    if (!kivrel::startSound(machine)) {
        std::fprintf(stderr, "cannot start sound: %s\n", device.lastError().c_str());
        return 1;
    }
    machine.psg.applySoundVolumes();

    // Frames paced as the program paces them, a tone switched on every
    // fifteenth frame and off five frames later.
    Clock::time_point due = Clock::now();
    const int frames = seconds * 60;
    for (int frame = 0; frame < frames; ++frame) {
        std::this_thread::sleep_until(due);
        if (frame % 15 == 0 && !voices.waiting()) {
            machine.portWrite(0x53, 0x80 | 0x0E); // channel 0, period 0x0FE: about 990 Hz
            machine.portWrite(0x53, 0x0F);
            voices.markWrite();
            machine.portWrite(0x53, 0x90); // full volume
        } else if (frame % 15 == 5) {
            machine.portWrite(0x53, 0x9F); // silent
        }
        machine.runFrame();
        due += std::chrono::milliseconds(machine.timing.frameMilliseconds);
    }
    const std::string driver = device.driverName();
    kivrel::releaseSound(machine);

    const TimedVoices::Figures f = voices.figures();
    const double bufferMs = 1000.0 * f.samplesPerCallback / kivrel::SoundVoices::kOutputRate;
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
