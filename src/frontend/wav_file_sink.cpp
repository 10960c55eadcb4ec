// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontend/wav_file_sink.h"

#include <algorithm>

#include "foundation/bytes.h"

namespace kivrel {

namespace {
constexpr uint16_t kChannels = 1;
constexpr uint16_t kBitsPerSample = 16;
constexpr uint16_t kBlockAlign = kChannels * kBitsPerSample / 8;
// The RIFF size field must hold the data size plus 36 header bytes.
constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFull - 36 - 1;
} // namespace

std::array<uint8_t, WavFileSink::kHeaderSize> WavFileSink::header(uint32_t dataBytes) {
    std::array<uint8_t, kHeaderSize> h{};
    ByteWriter w(h);
    const auto id = [&](const char* text) {
        for (int i = 0; i < 4; ++i)
            w.u8(static_cast<uint8_t>(text[i]));
    };
    id("RIFF");
    w.u32(36 + dataBytes);
    id("WAVE");
    id("fmt ");
    w.u32(16);
    w.u16(1); // PCM
    w.u16(kChannels);
    w.u32(kSampleRate);
    w.u32(kSampleRate * kBlockAlign);
    w.u16(kBlockAlign);
    w.u16(kBitsPerSample);
    id("data");
    w.u32(dataBytes);
    return h;
}

bool WavFileSink::writeHeader() {
    const auto h = header(static_cast<uint32_t>(samples_ * kBlockAlign));
    return file_.seek(0) && file_.write(h.data(), h.size()) == h.size();
}

bool WavFileSink::openDevice(SampleSource& source) {
    closeDevice();
    samples_ = 0;
    failed_ = false;
    if (!file_.open(path_, HostFile::Mode::Create)) return false;
    if (!writeHeader()) {
        file_.close();
        return false;
    }
    source_ = &source;
    return true;
}

void WavFileSink::closeDevice() {
    if (!file_.isOpen()) return;
    if (!writeHeader() || !file_.flush()) failed_ = true;
    file_.close();
    source_ = nullptr;
}

bool WavFileSink::renderMilliseconds(uint32_t milliseconds) {
    return renderSamples(static_cast<size_t>(milliseconds) * (kSampleRate / 1000));
}

bool WavFileSink::renderSamples(size_t count) {
    if (!file_.isOpen() || !source_) return false;
    if ((samples_ + count) * kBlockAlign > kMaxDataBytes) {
        failed_ = true;
        return false;
    }
    mix_.resize(count);
    source_->renderSamples(mix_.data(), count);
    bytes_.resize(count * kBlockAlign);
    for (size_t i = 0; i < count; ++i)
        putU16(bytes_.data() + i * 2, static_cast<uint16_t>(mix_[i]));
    if (file_.seek(kHeaderSize + samples_ * kBlockAlign) == false ||
        file_.write(bytes_.data(), bytes_.size()) != bytes_.size()) {
        failed_ = true;
        return false;
    }
    samples_ += count;
    return true;
}

} // namespace kivrel
