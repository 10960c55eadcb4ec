// SPDX-License-Identifier: GPL-3.0-or-later
#include "web_archive.h"

#include "foundation/host_file.h"
#include "zip_reader.h"

namespace kivrel::web {

bool WebArchiveExtractor::extractFirstMember(const std::string& path, ArchiveKind kind,
                                             size_t maxSize, std::vector<uint8_t>& member) {
    if (kind != ArchiveKind::Zip) return false;
    HostFile file;
    if (!file.open(path, HostFile::Mode::Read)) return false;
    const uint64_t size = file.size();
    if (size > kMaxArchiveFile) return false;
    std::vector<uint8_t> archive(static_cast<size_t>(size));
    if (!file.seek(0) || file.read(archive.data(), archive.size()) != archive.size()) return false;
    return readFirstZipMember(archive, maxSize, member) == ZipRead::Ok;
}

} // namespace kivrel::web
