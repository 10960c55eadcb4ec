// SPDX-License-Identifier: GPL-3.0-or-later
// Disk images inside zip archives for the browser page: the archive file is
// read whole (it is at most as large as a disk image may be) and its first
// data member taken (zip_reader.h). Lzh archives are not read in the
// browser; the page says so before it tries.
#pragma once

#include "frontend/archive_extractor.h"

namespace kivrel::web {

// The largest archive file read: as large as the machine takes a disk image.
inline constexpr size_t kMaxArchiveFile = 4u << 20;

class WebArchiveExtractor final : public ArchiveExtractor {
  public:
    bool extractFirstMember(const std::string& path, ArchiveKind kind, size_t maxSize,
                            std::vector<uint8_t>& member) override;
};

} // namespace kivrel::web
