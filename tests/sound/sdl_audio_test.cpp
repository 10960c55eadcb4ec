// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "frontend/sound_startup.h"
#include "sdl/sdl_audio.h"
#include "sound/voice_mixer.h"
#include "support/test_machine.h"

namespace kivrel {
namespace {

using namespace std::chrono_literals;

// Waits until the device has pulled at least count samples, or two seconds.
bool waitForSamples(const SdlAudioDevice& device, uint64_t count) {
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    while (device.samplesPulled() < count) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

class SdlAudio : public testing::Test {
  protected:
    void SetUp() override { ::setenv("SDL_AUDIODRIVER", "dummy", 0); }
};

TEST_F(SdlAudio, SoundStartsOnTheDeviceAndItsCallbackPullsTheMix) {
    SdlAudioDevice device;
    test::TestMachine m;
    test::TempDir dir;
    ASSERT_TRUE(startSound(*m.machine, device, ProgramFiles::inDirectory(dir.path())))
        << device.lastError();
    EXPECT_TRUE(device.isOpen());
    EXPECT_EQ(device.driverName(), "dummy");
    m->resetMachine();
    m->psg.applySoundVolumes();
    m->portWrite(0x53, 0x90); // a tone on channel 0
    EXPECT_TRUE(m->mixer.voicePlaying(0));
    EXPECT_TRUE(waitForSamples(device, 4 * SdlAudioDevice::kBufferSamples));
    // The emulation goes on while the device pulls.
    for (int i = 0; i < 10; ++i)
        m->runFrame();

    stopSound(*m.machine, device);
    EXPECT_FALSE(device.isOpen());
    const uint64_t pulled = device.samplesPulled();
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(device.samplesPulled(), pulled); // the callback has stopped
}

TEST_F(SdlAudio, DeviceOpensAgainAfterItWasClosed) {
    VoiceMixer mixer;
    SdlAudioDevice device;
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(device.openDevice(mixer)) << device.lastError();
        EXPECT_TRUE(waitForSamples(device, SdlAudioDevice::kBufferSamples)) << round;
        device.closeDevice();
        EXPECT_FALSE(device.isOpen());
    }
    device.closeDevice(); // closing twice is harmless
}

} // namespace
} // namespace kivrel
