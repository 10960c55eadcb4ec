// SPDX-License-Identifier: GPL-3.0-or-later
#include "sdl/sdl_audio.h"

#include <SDL.h>

namespace kivrel {

bool SdlAudioDevice::openDevice(SampleSource& source) {
    closeDevice();
    lastError_.clear();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        lastError_ = SDL_GetError();
        return false;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = static_cast<int>(SampleSource::kOutputRate);
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 1;
    wanted.samples = kBufferSamples;
    wanted.callback = &SdlAudioDevice::audioCallback;
    wanted.userdata = this;
    source_ = &source;
    pulled_.store(0, std::memory_order_relaxed);
    // No changes allowed: SDL converts our format to the hardware's.
    SDL_AudioSpec obtained{};
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (device == 0) {
        lastError_ = SDL_GetError();
        source_ = nullptr;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    device_ = device;
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void SdlAudioDevice::closeDevice() {
    if (device_ == 0) return;
    // Returns once the callback has finished; it is not called again.
    SDL_CloseAudioDevice(device_);
    device_ = 0;
    source_ = nullptr;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

std::string SdlAudioDevice::driverName() const {
    const char* name = SDL_GetCurrentAudioDriver();
    return name ? name : "";
}

void SdlAudioDevice::audioCallback(void* userdata, uint8_t* stream, int length) {
    auto* self = static_cast<SdlAudioDevice*>(userdata);
    const size_t count = static_cast<size_t>(length) / sizeof(int16_t);
    self->source_->renderSamples(reinterpret_cast<int16_t*>(stream), count);
    self->pulled_.fetch_add(count, std::memory_order_relaxed);
}

} // namespace kivrel
