// SPDX-License-Identifier: GPL-3.0-or-later
// ArchiveExtractor on libarchive: reads zip and lzh archives. Lives in its
// own library (kivrel_archive) so that the emulation core needs nothing but
// the standard library.
#pragma once

#include "frontend/archive_extractor.h"

namespace kivrel {

class LibarchiveExtractor final : public ArchiveExtractor {
  public:
    bool extractFirstMember(const std::string& path, ArchiveKind kind, size_t maxSize,
                            std::vector<uint8_t>& member) override;
};

// The same, on an archive already in memory (used by the fuzz target).
bool extractFirstMemberFromMemory(const uint8_t* data, size_t size, ArchiveKind kind,
                                  size_t maxSize, std::vector<uint8_t>& member);

} // namespace kivrel
