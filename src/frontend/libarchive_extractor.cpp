// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontend/libarchive_extractor.h"

#include <archive.h>
#include <archive_entry.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "foundation/host_file.h"

namespace kivrel {

namespace {

struct ArchiveCloser {
    void operator()(archive* a) const { archive_read_free(a); }
};
using ArchiveHandle = std::unique_ptr<archive, ArchiveCloser>;

ArchiveHandle openReader(ArchiveKind kind) {
    ArchiveHandle a(archive_read_new());
    if (!a) return nullptr;
    // Only the format the extension names: a ".zip" file must be a zip
    // archive, a ".lzh" file an lzh archive.
    const int ok = kind == ArchiveKind::Zip ? archive_read_support_format_zip(a.get())
                                            : archive_read_support_format_lha(a.get());
    if (ok != ARCHIVE_OK) return nullptr;
    return a;
}

// Reads the first member that carries data (directories are skipped) into
// member; false for an empty or broken archive and for a member larger
// than maxSize, which is never read beyond maxSize + 1 bytes.
bool readFirstMember(archive* a, size_t maxSize, std::vector<uint8_t>& member) {
    archive_entry* entry = nullptr;
    for (;;) {
        const int r = archive_read_next_header(a, &entry);
        if (r == ARCHIVE_EOF) return false;
        if (r != ARCHIVE_OK && r != ARCHIVE_WARN) return false;
        if (archive_entry_filetype(entry) != AE_IFDIR) break;
    }
    if (archive_entry_size_is_set(entry) && archive_entry_size(entry) < 0) return false;
    if (archive_entry_size_is_set(entry) &&
        static_cast<uint64_t>(archive_entry_size(entry)) > maxSize)
        return false;

    std::vector<uint8_t> data;
    uint8_t chunk[16384];
    for (;;) {
        const la_ssize_t n = archive_read_data(a, chunk, sizeof chunk);
        if (n < 0) return false; // corrupt, encrypted or unsupported
        if (n == 0) break;
        if (data.size() + static_cast<size_t>(n) > maxSize) return false;
        data.insert(data.end(), chunk, chunk + n);
    }
    member = std::move(data);
    return true;
}

// The archive file as libarchive reads it: through the host-file layer,
// which opens it without blocking and only when it is a regular file (a
// FIFO named "x.zip" would otherwise stall libarchive's own open), with
// the seeks the zip reader uses to find the central directory.
struct ArchiveSource {
    HostFile file;
    int64_t position = 0;
    int64_t size = 0;
    std::array<uint8_t, 65536> buffer{};

    static la_ssize_t read(archive*, void* data, const void** block) {
        auto& source = *static_cast<ArchiveSource*>(data);
        const size_t n = source.file.read(source.buffer.data(), source.buffer.size());
        source.position += static_cast<int64_t>(n);
        *block = source.buffer.data();
        return static_cast<la_ssize_t>(n);
    }
    static la_int64_t seek(archive*, void* data, la_int64_t offset, int whence) {
        auto& source = *static_cast<ArchiveSource*>(data);
        const int64_t base = whence == SEEK_SET   ? 0
                             : whence == SEEK_CUR ? source.position
                                                  : source.size;
        if ((offset < 0 && base < -offset) || (offset > 0 && offset > INT64_MAX - base))
            return ARCHIVE_FATAL;
        const int64_t target = base + offset;
        if (!source.file.seek(static_cast<uint64_t>(target))) return ARCHIVE_FATAL;
        source.position = target;
        return target;
    }
    static la_int64_t skip(archive*, void* data, la_int64_t request) {
        auto& source = *static_cast<ArchiveSource*>(data);
        if (request <= 0 || source.position >= source.size) return 0;
        const int64_t target =
            request > source.size - source.position ? source.size : source.position + request;
        if (!source.file.seek(static_cast<uint64_t>(target))) return 0;
        const int64_t skipped = target - source.position;
        source.position = target;
        return skipped;
    }
};

} // namespace

bool LibarchiveExtractor::extractFirstMember(const std::string& path, ArchiveKind kind,
                                             size_t maxSize, std::vector<uint8_t>& member) {
    if (kind != ArchiveKind::Zip && kind != ArchiveKind::Lzh) return false;
    auto source = std::make_unique<ArchiveSource>();
    if (!source->file.open(path, HostFile::Mode::Read)) return false;
    source->size = static_cast<int64_t>(source->file.size());
    ArchiveHandle a = openReader(kind);
    if (!a) return false;
    archive_read_set_callback_data(a.get(), source.get());
    archive_read_set_read_callback(a.get(), &ArchiveSource::read);
    archive_read_set_seek_callback(a.get(), &ArchiveSource::seek);
    archive_read_set_skip_callback(a.get(), &ArchiveSource::skip);
    if (archive_read_open1(a.get()) != ARCHIVE_OK) return false;
    return readFirstMember(a.get(), maxSize, member);
}

bool extractFirstMemberFromMemory(const uint8_t* data, size_t size, ArchiveKind kind,
                                  size_t maxSize, std::vector<uint8_t>& member) {
    if (kind != ArchiveKind::Zip && kind != ArchiveKind::Lzh) return false;
    ArchiveHandle a = openReader(kind);
    if (!a || archive_read_open_memory(a.get(), data, size) != ARCHIVE_OK) return false;
    return readFirstMember(a.get(), maxSize, member);
}

} // namespace kivrel
