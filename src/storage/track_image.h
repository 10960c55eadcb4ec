// SPDX-License-Identifier: GPL-3.0-or-later
// Whole tracks as they pass under the head, for the controller's read
// track and write track commands.
//
// Read track gets a synthesised raw track built from the current track's
// sectors: GAP4a x 0x4E, 12 x 0x00, C2 C2 C2 FC, GAP1 x 0x4E, then per
// sector 12 x 0x00, A1 A1 A1 FE, the ID (C H R N) and its CRC, GAP2 x 0x4E,
// A1 A1 A1 FB (F8 for a deleted sector), the data and its CRC, GAP3 x 0x4E;
// padded with 0x4E to at least 6,144 bytes. An unformatted track reads as
// 6,144 bytes of noise.
//
// Write track (formatting) takes the 6,144 bytes the software wrote, in
// which 0xF5 stands for 0xA1 and 0xF7 for the two CRC bytes, finds the ID
// and data fields and stores the sectors in the image.
//
// Both work in the shared TrackBuffer, with one 6,144-byte copy buffer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kivrel {

class DiskDrives;

// CRC-16/XMODEM (polynomial 0x1021, MSB first, initial value 0) of a field,
// without its address mark; stored high byte first.
uint16_t trackCrc(const uint8_t* bytes, size_t count);

class TrackImages {
  public:
    static constexpr size_t kImageSize = 6144;
    static constexpr uint16_t kNoiseSeed = 0x7F28;

    // Builds the read-track image of the selected drive's current track at
    // the start of TrackBuffer and marks the buffer stale; returns the
    // image length (6,144 bytes or more). The selected drive must hold a disk.
    size_t buildTrackImage(DiskDrives& drives);
    // Turns the 6,144 bytes at the start of TrackBuffer into the selected
    // drive's current track and writes it to the image at the track's file
    // offset. False, with the image file unchanged, for a malformed stream,
    // a track that does not fit, or a track without file space.
    bool formatTrack(DiskDrives& drives);

    // The noise generator of unformatted tracks; runs on from read to read.
    uint16_t noiseState = kNoiseSeed;

  private:
    uint8_t nextNoise();

    std::array<uint8_t, kImageSize> copy_{};
};

} // namespace kivrel
