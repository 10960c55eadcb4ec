// SPDX-License-Identifier: GPL-3.0-or-later
#include "image_layout.h"

#include <algorithm>
#include <cstring>

#include "foundation/bytes.h"
#include "storage/disk_drives.h"

namespace kivrel::disktool {

namespace {

// Writes the four low hex digits in upper case, filling from the right, so 0x4000 gives "4000" and
// any higher digits are dropped.
std::string hex4(unsigned value) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text(4, '0');
    for (int i = 3; i >= 0; --i, value >>= 4)
        text[static_cast<size_t>(i)] = digits[value & 15];
    return text;
}

} // namespace

std::vector<uint8_t> buildImage(const NewImage& spec) {
    if (spec.kind == ImageKind::Raw70) return std::vector<uint8_t>(disk::kRaw70Size, 0);
    if (spec.kind == ImageKind::Raw80) return std::vector<uint8_t>(disk::kRaw80Size, 0);

    // Each sector record is its ID header followed by the sector data, and a formatted track holds
    // the records one after another.
    constexpr size_t kRecord = SectorRecord::kHeaderSize + disk::kRawSectorSize;
    constexpr size_t kTrack = kRecord * disk::kRawSectors;
    // The track count is clamped to 0 through kMaxHeaderTracks, so a negative request builds a
    // blank header-only image.
    const int tracks = std::clamp(spec.headerTracks, 0, kMaxHeaderTracks);
    std::vector<uint8_t> image(disk::kHeaderSize + kTrack * static_cast<size_t>(tracks), 0);
    // The name is cut at 16 bytes; a name of exactly 16 has no terminating zero inside the field.
    std::copy_n(spec.name.begin(), std::min(spec.name.size(), kHeaderNameMax), image.begin());
    image[disk::kProtectOffset] = spec.protect ? disk::kProtectBit : 0;
    image[disk::kMediaTypeOffset] = kNewImageMedia;
    putU32(image.data() + disk::kDiskSizeOffset, static_cast<uint32_t>(image.size()));
    for (int t = 0; t < tracks; ++t) {
        const size_t start = disk::kHeaderSize + kTrack * static_cast<size_t>(t);
        // The track table holds each formatted track's byte offset, which is kHeaderSize + t *
        // kTrack; entries past the last formatted track stay zero.
        putU32(image.data() + disk::kTrackTableOffset + 4 * static_cast<size_t>(t),
               static_cast<uint32_t>(start));
        for (int r = 0; r < disk::kRawSectors; ++r) {
            uint8_t* record = image.data() + start + kRecord * static_cast<size_t>(r);
            record[SectorRecord::kCylinder] = static_cast<uint8_t>(t);
            record[SectorRecord::kHead] = 0;
            // Record numbers start at 1, not 0.
            record[SectorRecord::kRecord] = static_cast<uint8_t>(r + 1);
            record[SectorRecord::kSizeCode] = 1; // 256 bytes
            putU16(record + SectorRecord::kSectorCount, disk::kRawSectors);
            putU16(record + SectorRecord::kDataLength, disk::kRawSectorSize);
        }
    }
    return image;
}

std::vector<uint8_t> bootSector(const BootHeader& header) {
    std::vector<uint8_t> sector(boot::kSectorSize, 0);
    // The sector layout is signature in bytes 0-5, version in byte 6, then count, load, entry and
    // a zero-padded title field; all other bytes stay zero.
    std::memcpy(sector.data(), boot::kSignature, 6);
    sector[6] = boot::kVersion;
    sector[boot::kCountOffset] = header.count;
    putU16(sector.data() + boot::kLoadOffset, header.load);
    putU16(sector.data() + boot::kEntryOffset, header.entry);
    std::copy_n(header.title.begin(), std::min(header.title.size(), boot::kTitleMax),
                sector.begin() + boot::kTitleOffset);
    return sector;
}

std::optional<BootHeader> readBootSector(const std::vector<uint8_t>& sector, uint8_t& version) {
    // The size check makes sure the whole title field can be read; version is written only when
    // the signature matches.
    if (sector.size() < boot::kTitleOffset + boot::kTitleMax ||
        std::memcmp(sector.data(), boot::kSignature, 6) != 0)
        return {};
    BootHeader header;
    version = sector[6];
    header.count = sector[boot::kCountOffset];
    header.load = getU16(sector.data() + boot::kLoadOffset);
    header.entry = getU16(sector.data() + boot::kEntryOffset);
    const char* title = reinterpret_cast<const char*>(sector.data() + boot::kTitleOffset);
    // strnlen stops at kTitleMax, so a 32-byte title with no terminator still decodes in full.
    header.title.assign(title, strnlen(title, boot::kTitleMax));
    return header;
}

// The checks run in this order and report only the first problem; an empty result means the header
// boots.
std::string bootHeaderProblem(const BootHeader& header, uint8_t version) {
    if (version != boot::kVersion)
        return "header version " + std::to_string(version) + " is not known";
    if (header.count == 0) return "no sectors to load";
    if (header.load < boot::kLowestLoad)
        return "load address " + hex4(header.load) + " is in the ROM area 0000-3FFF";
    // The sum is taken in 32 bits so it cannot wrap: load 0xF000 with 16 sectors gives 0x10000,
    // which is over the limit and refused.
    const uint32_t end = header.load + boot::kSectorSize * header.count;
    if (end > boot::kProgramLimit)
        return std::to_string(header.count) + " sectors from " + hex4(header.load) +
               " run past FBFF into the ROM's work area";
    // The entry must lie in [load, end): load 0x8000 with 2 sectors gives end 0x8200, so entry
    // 0x8200 is refused and reported against 8000-81FF.
    if (header.entry < header.load || header.entry >= end)
        return "entry " + hex4(header.entry) + " lies outside the program " + hex4(header.load) +
               "-" + hex4(end - 1);
    return {};
}

std::optional<std::string> machineText(const std::string& utf8, bool allowKatakana) {
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<uint8_t>(utf8[i]);
        // DEL and control bytes fail this test and fall through to rejection.
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        // Half-width katakana: EF BD A1-BF (U+FF61-U+FF7F), EF BE 80-9F (U+FF80-U+FF9F).
        if (allowKatakana && c == 0xEF && i + 2 < utf8.size()) {
            const auto b1 = static_cast<uint8_t>(utf8[i + 1]);
            const auto b2 = static_cast<uint8_t>(utf8[i + 2]);
            unsigned codePoint = 0;
            if (b1 == 0xBD && b2 >= 0xA1 && b2 <= 0xBF) codePoint = 0xFF00 + (b2 - 0x80) + 0x40;
            // Example: EF BE 9F gives 0xFF9F, which is stored as DF.
            if (b1 == 0xBE && b2 >= 0x80 && b2 <= 0x9F) codePoint = 0xFF80 + (b2 - 0x80);
            if (codePoint != 0) {
                out += static_cast<char>(codePoint - 0xFF61 + 0xA1);
                i += 3;
                continue;
            }
        }
        return {};
    }
    return out;
}

std::string displayText(const std::string& machineBytes) {
    std::string out;
    for (const char ch : machineBytes) {
        const auto c = static_cast<uint8_t>(ch);
        if (c >= 0x20 && c < 0x7F) {
            out += ch;
        } else if (c >= 0xA1 && c <= 0xDF) {
            const unsigned codePoint = 0xFF61 + (c - 0xA1);
            out += static_cast<char>(0xE0 | (codePoint >> 12));
            out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (codePoint & 0x3F));
        } else {
            out += '?';
        }
    }
    return out;
}

} // namespace kivrel::disktool
