// SPDX-License-Identifier: GPL-3.0-or-later
// Zip archives as the browser page reads them: the first member that holds
// data (directories are skipped), stored or deflated, with its CRC-32
// checked. The desktop program reads archives through libarchive, which
// is not at hand in the browser; this reader takes what a disk image is
// usually packed in. Encrypted members, other compression methods and
// ZIP64 archives are refused.
//
// Every offset, length and count read from the archive is checked against
// the bytes there are before it is used, and no member grows beyond the
// size the caller allows: a corrupt or hostile archive is refused, never
// read past its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kivrel::web {

enum class ZipRead : uint8_t {
    Ok,
    NotZip,      // no zip signature where a local header or the directory must be
    Empty,       // no member that holds data
    Unsupported, // encrypted, a method other than stored or deflate, ZIP64
    TooLarge,    // the member is larger than the caller allows
    Corrupt,     // offsets past the end, a broken deflate stream, a wrong CRC
};

// The first data member of the archive into member (untouched unless Ok).
// The central directory names the members in order; an archive whose
// directory is missing (cut short) is read from its first local header.
ZipRead readFirstZipMember(std::span<const uint8_t> archive, size_t maxSize,
                           std::vector<uint8_t>& member);

// Decompresses a raw deflate stream (no zlib or gzip wrapper) into out; false
// for a broken stream, one that ends before its last block, or output beyond
// maxSize. consumed, when given, receives the bytes of input the stream took.
bool inflateRaw(std::span<const uint8_t> in, size_t maxSize, std::vector<uint8_t>& out,
                size_t* consumed = nullptr);

// The CRC-32 of zip, gzip and PNG (reflected polynomial 0xEDB88320).
uint32_t crc32(std::span<const uint8_t> data, uint32_t crc = 0);

} // namespace kivrel::web
