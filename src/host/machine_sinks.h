// SPDX-License-Identifier: GPL-3.0-or-later
// Where the machine's output goes that a host keeps: written disk sectors,
// printed bytes and trace lines. The machine never opens a file; a
// front-end implements these and decides what becomes of the data.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace kivrel {

// The disks in the drives are images in the machine's memory. Every write
// the emulated software makes (a sector, a formatted track, the protect
// flag) is offered here before the machine's copy changes.
class DiskSink {
  public:
    virtual ~DiskSink() = default;
    // Stores count bytes at offset of the image in the drive (0 = A, 1 = B).
    // False when they could not be stored: the machine's copy then stays as
    // it was and the controller reports the failure to the software.
    virtual bool writeDisk(int drive, uint64_t offset, std::span<const uint8_t> data) = 0;
};

// The printer port's output, byte by byte (zero bytes are not passed on).
class PrinterSink {
  public:
    virtual ~PrinterSink() = default;
    virtual void printByte(uint8_t value) = 0;
};

// The instruction trace: one line of text per instruction, without its end
// of line. False ends the trace (the host could not keep the line).
class TraceSink {
  public:
    virtual ~TraceSink() = default;
    virtual bool traceLine(std::string_view line) = 0;
};

// The samples of the machine's sound: mono, 16-bit, at kOutputRate. A sound
// device pulls them from its own thread.
class SampleSource {
  public:
    static constexpr uint32_t kOutputRate = 48000;
    virtual ~SampleSource() = default;
    // Renders the next count samples and advances the sound by that time.
    virtual void renderSamples(int16_t* out, size_t count) = 0;
};

} // namespace kivrel
