// SPDX-License-Identifier: GPL-3.0-or-later
// Programmable sound generator (SN76489-style) on port 0x53.
//
//   0x53 write  1cc0dddd  tone period low bits of channel cc (0-2); latched
//               1cc1aaaa  attenuation a of channel cc (3 = noise), 15 silent
//               11100wrr  noise control: w white noise, rr rate
//                         (0 7867 Hz, 1 3934 Hz, 2 1967 Hz, 3 channel 2's tone)
//               0xdddddd  tone period high bits of the last latched channel
//   0x53 read   0x00 (the chip is write only)
// Every write stretches the processor's access by 32 cycles. The chip's
// clock is 4028000 Hz whatever the processor speed.
//
// The generator is not computed sample by sample. Each tone channel drives
// a host voice (0-2) looping one 25-sample period of a square wave with the
// ringing of the real output stage, played at the rate that gives the
// channel's frequency; the noise channel drives voice 3 looping a 4096-sample
// pattern drawn from a table of random bytes, regenerated whenever its rate
// or mode changes. Register changes set pending flags per channel; the voice
// update turns them into voice commands after every write, channel 3 first.
//
// The registers change, are saved and are restored the same way with no
// sound device at all; only the voice commands are then skipped.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "foundation/clock.h"
#include "foundation/program_random.h"
#include "foundation/state_block.h"

namespace kivrel {

class SoundVoices;
struct MachineOptions;

struct PsgChannel {
    uint32_t frequency = 0; // Hz, from the period (tone) or the noise rate
    uint16_t period = 0;    // 10-bit tone period; 0 on the noise channel
    uint8_t pending = 0;    // changes not yet passed to the voice
    uint8_t reserved = 0;
};

// The PSG state block, 44 bytes:
//    0  4 × PsgChannel (frequency u32, period u16, pending u8, reserved u8)
//   32  attenuation of channels 0-3
//   36  beepActive (the beeper's: 0 while its voices are in use, 15 idle)
//   37  2 reserved slots, always 15 (the disk sound voices 5 and 6)
//   39  latch: the last tone-period command, 0 before the first
//   40  noiseControl (3 bits), 41 noiseWhite, 42 2 reserved bytes
// Bytes 32-38 are the "attenuation slots" of voices 0-6.
struct PsgState {
    static constexpr size_t kBlockSize = 44;
    static constexpr uint8_t kSilent = 15;

    std::array<PsgChannel, 4> channel{};
    std::array<uint8_t, 4> attenuation{kSilent, kSilent, kSilent, kSilent};
    uint8_t beepActive = kSilent;
    std::array<uint8_t, 2> effectSlots{kSilent, kSilent};
    uint8_t latch = 0;
    uint8_t noiseControl = 0;
    uint8_t noiseWhite = 0;
    std::array<uint8_t, 2> reserved{};

    // The state block's layout.
    template <class Record, class Io> static constexpr void fields(Record& s, Io& io) {
        for (auto& c : s.channel) {
            io.u32(c.frequency);
            io.u16(c.period);
            io.u8(c.pending);
            io.u8(c.reserved);
        }
        io.bytes(s.attenuation);
        io.u8(s.beepActive);
        io.bytes(s.effectSlots);
        io.u8(s.latch);
        io.u8(s.noiseControl);
        io.u8(s.noiseWhite);
        io.bytes(s.reserved);
    }
    // The attenuation slot of voice 0-6 (block bytes 32-38).
    uint8_t voiceSlot(int voice) const;
};
static_assert(blockSize<PsgState>() == PsgState::kBlockSize);

class Psg {
  public:
    static constexpr size_t kBlockSize = PsgState::kBlockSize;
    static constexpr uint32_t kClock = 4028000;
    static constexpr uint32_t kCyclesPerWrite = 32;
    static constexpr size_t kNoiseTableSize = 8192;
    static constexpr size_t kNoiseBufferSize = 4096;

    // pending bits
    static constexpr uint8_t kRefresh = 0x01;
    static constexpr uint8_t kVolumeChanged = 0x02;
    static constexpr uint8_t kSilence = 0x04;
    static constexpr uint8_t kFrequencyChanged = 0x10;
    static constexpr uint8_t kStart = kFrequencyChanged | kVolumeChanged | kRefresh; // 0x13
    static constexpr uint8_t kNewFrequency = kFrequencyChanged | kRefresh;           // 0x11

    // One period of the tone output, 8-bit unsigned around 128: 882 Hz at
    // 22050 samples per second.
    static constexpr std::array<uint8_t, 25> kToneWave{160, 156, 146, 142, 141, 139, 137, 138, 138,
                                                       136, 136, 137, 101, 86,  93,  99,  100, 102,
                                                       103, 102, 101, 103, 103, 102, 104};

    struct Wiring {
        CycleCounters& counters;
        const MachineOptions& options;
        SoundVoices* voices; // null without sound
    };

    explicit Psg(const Wiring& wiring) : w_(wiring) {}

    PsgState state;
    // Decibel hundredths per attenuation step and the level of attenuation
    // 0, from PSG_Volume (applySoundVolumes); the values of its default 12.
    int32_t psgVolumeStep = 12 * 13;
    int32_t psgVolumeBase = -(16 - 12) * 182;
    // Read position in noiseTable; kept across regenerations, resets and loads.
    uint32_t noisePos = 0;

    // One byte written to port 0x53.
    void write(uint8_t value);

    void reset();
    // Reset, then the block; the voices then follow the loaded channels.
    bool load(StateSource& source);
    bool save(StateSink& sink) const { return saveBlock(sink, state); }

    // Recomputes the PSG volume scale from PSG_Volume and sets the volumes
    // of the beeper voices (BEEP_Volume) and the disk sound voices (FDD_Volume).
    void applySoundVolumes();
    // A volume setting 0-16 as a voice volume: 16 is 0 dB, 0 is -29.12 dB.
    static int32_t settingVolume(int32_t setting) { return -(16 - setting) * 182; }

    // The work buffers, which exist only while there is sound: noiseTable
    // is filled from the program's random generator. False when they cannot
    // be allocated.
    bool createBuffers(ProgramRandom& random);
    void releaseBuffers();
    bool hasBuffers() const { return !noiseTable_.empty(); }
    std::span<const uint8_t> noiseTable() const { return noiseTable_; }
    std::span<const uint8_t> noiseBuffer() const { return noiseBuffer_; }

  private:
    void applyPeriod(int channel, uint16_t period);
    void updateVoices();
    void regenerateNoise(uint32_t frequency);

    Wiring w_;
    std::vector<uint8_t> noiseTable_;
    std::vector<uint8_t> noiseBuffer_;
};

} // namespace kivrel
