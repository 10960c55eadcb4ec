// SPDX-License-Identifier: GPL-3.0-or-later
// A sound device that writes the machine's sound to a WAV file (PCM, mono,
// 16-bit, 48000 samples per second) instead of playing it. Nothing pulls on
// its own: the runner renders the mix for each emulated frame right after
// the frame, so the file is the same on every run and follows emulated
// time, not the wall clock.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/host_file.h"
#include "frontend/sound_device.h"

namespace kivrel {

class WavFileSink final : public SoundDevice {
  public:
    static constexpr size_t kHeaderSize = 44;
    static constexpr uint32_t kSampleRate = SampleSource::kOutputRate;

    explicit WavFileSink(std::string path) : path_(std::move(path)) {}
    WavFileSink(const WavFileSink&) = delete;
    WavFileSink& operator=(const WavFileSink&) = delete;
    ~WavFileSink() override { closeDevice(); }

    // Creates the file (replacing one of that name) with an empty header.
    bool openDevice(SampleSource& source) override;
    // Writes the final sizes into the header and closes the file.
    void closeDevice() override;

    // Renders and appends the mix for an emulated time; a frame of 16 or
    // 17 ms gives 768 or 816 samples. False when the file is not open or a
    // write failed.
    bool renderMilliseconds(uint32_t milliseconds);
    bool renderSamples(size_t count);

    bool isOpen() const { return file_.isOpen(); }
    uint64_t samplesWritten() const { return samples_; }
    // A write failed at some point (the file is incomplete).
    bool failed() const { return failed_; }
    const std::string& path() const { return path_; }

    // The 44-byte header of a mono 16-bit 48 kHz file with dataBytes of samples.
    static std::array<uint8_t, kHeaderSize> header(uint32_t dataBytes);

  private:
    bool writeHeader();

    std::string path_;
    HostFile file_;
    SampleSource* source_ = nullptr;
    uint64_t samples_ = 0;
    bool failed_ = false;
    std::vector<int16_t> mix_;
    std::vector<uint8_t> bytes_;
};

} // namespace kivrel
