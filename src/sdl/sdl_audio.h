// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop program's sound device: SDL2's audio subsystem, pulling the
// voices' mix on SDL's callback thread.
//
// The device is opened on the default output for mono 16-bit samples at
// 48000 per second (SDL converts to whatever the hardware takes) with a
// buffer of 1024 samples, 21 ms: short enough that a voice command is heard
// within a frame or two, long enough that the callback keeps up while the
// emulation runs at 60 frames per second. The voices keep playing between
// frames and while the program waits; the mixer never calls back into the
// emulation.
//
// SDL's headers stay inside sdl_audio.cpp, so users of this class need not
// see them.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "frontend/sound_device.h"

namespace kivrel {

class SdlAudioDevice final : public SoundDevice {
  public:
    static constexpr uint16_t kBufferSamples = 1024;

    SdlAudioDevice() = default;
    SdlAudioDevice(const SdlAudioDevice&) = delete;
    SdlAudioDevice& operator=(const SdlAudioDevice&) = delete;
    ~SdlAudioDevice() override { closeDevice(); }

    // Starts SDL's audio subsystem, opens the default output and starts the
    // callback. False (with SDL's reason in lastError) when that fails.
    bool openDevice(SampleSource& source) override;
    void closeDevice() override;

    bool isOpen() const { return device_ != 0; }
    // Samples the callback has rendered since the device was opened.
    uint64_t samplesPulled() const { return pulled_.load(std::memory_order_relaxed); }
    // The SDL audio driver in use ("pulseaudio", "alsa", "dummy", ...).
    std::string driverName() const;
    const std::string& lastError() const { return lastError_; }

  private:
    static void audioCallback(void* userdata, uint8_t* stream, int length);

    SampleSource* source_ = nullptr;
    uint32_t device_ = 0;
    std::atomic<uint64_t> pulled_{0};
    std::string lastError_;
};

} // namespace kivrel
