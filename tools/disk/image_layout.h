// SPDX-License-Identifier: GPL-3.0-or-later
// New disk images and the Kivrel boot header, as bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kivrel::disktool {

enum class ImageKind { Raw70, Raw80, Header };

struct NewImage {
    ImageKind kind = ImageKind::Raw70;
    // Header images: formatted with this many tracks of 16 sectors of 256
    // bytes (records 1-16, IDs naming the track), or 0 for a blank disk
    // whose every track is unformatted.
    int headerTracks = 80;
    std::string name; // header images: up to 16 characters
    bool protect = false;
};

// The media type written into new header images: a single-sided
// double-density 3.5-inch disk, the SMC-777's own.
constexpr uint8_t kNewImageMedia = 0x40;
constexpr size_t kHeaderNameMax = 16;
constexpr int kMaxHeaderTracks = 84;

// Raw images are zero-filled; formatted header tracks hold zeros.
std::vector<uint8_t> buildImage(const NewImage& spec);

// The boot header the ROM reads from track 0, sector 1.
namespace boot {
constexpr char kSignature[] = "KIVREL";
constexpr uint8_t kVersion = 1;
constexpr size_t kCountOffset = 7, kLoadOffset = 8, kEntryOffset = 10, kTitleOffset = 16;
constexpr size_t kTitleMax = 32;
constexpr uint16_t kLowestLoad = 0x4000;   // above the ROM
constexpr uint32_t kProgramLimit = 0xFC00; // the ROM's work area
constexpr size_t kSectorSize = 256;
constexpr int kSectorsPerTrack = 16;
} // namespace boot

struct BootHeader {
    uint8_t count = 0;
    uint16_t load = 0;
    uint16_t entry = 0;
    std::string title; // machine bytes: ASCII and half-width katakana
};

std::vector<uint8_t> bootSector(const BootHeader& header);
// Decodes a sector that starts with the signature; none otherwise.
std::optional<BootHeader> readBootSector(const std::vector<uint8_t>& sector, uint8_t& version);
// What the ROM would refuse in the header (as the ROM says it); empty when
// it boots.
std::string bootHeaderProblem(const BootHeader& header, uint8_t version);

// Text from the command line (UTF-8) as machine bytes: printable ASCII
// stays, half-width katakana (U+FF61-U+FF9F) become A1-DF. None when the
// text holds anything else.
std::optional<std::string> machineText(const std::string& utf8, bool allowKatakana);
// Machine bytes back to UTF-8 for display.
std::string displayText(const std::string& machineBytes);

} // namespace kivrel::disktool
