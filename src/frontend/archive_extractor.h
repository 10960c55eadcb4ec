// SPDX-License-Identifier: GPL-3.0-or-later
// Reading disk images out of zip and lzh archives: a drive gets an
// archive's first member as its image. The extraction is a service the
// programs hand to the disk files (libarchive_extractor.h), so the rest of
// the front-end needs no archive library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kivrel {

// Where a drive's image came from; the values are those the disk menus show
// as " (ZIP)" and " (LHA)".
enum class ArchiveKind : uint32_t { Zip = 0, Lzh = 1, PlainFile = 2 };

// The largest archive member taken as a disk image.
inline constexpr size_t kMaxArchiveMember = 500000;

class ArchiveExtractor {
  public:
    virtual ~ArchiveExtractor() = default;
    // Reads the first member of the archive at path (a zip archive for
    // ArchiveKind::Zip, an lzh archive for ArchiveKind::Lzh) into member.
    // False, with member untouched, when the archive cannot be read, is
    // corrupt, holds no member, or its first member is larger than maxSize.
    virtual bool extractFirstMember(const std::string& path, ArchiveKind kind, size_t maxSize,
                                    std::vector<uint8_t>& member) = 0;
};

} // namespace kivrel
