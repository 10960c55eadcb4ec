#include "storage/libarchive_extractor.h"

#include <archive.h>
#include <archive_entry.h>

#include <memory>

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

} // namespace

bool LibarchiveExtractor::extractFirstMember(const std::string& path, ArchiveKind kind,
                                             size_t maxSize, std::vector<uint8_t>& member) {
    if (kind != ArchiveKind::Zip && kind != ArchiveKind::Lzh) return false;
    ArchiveHandle a = openReader(kind);
    if (!a || archive_read_open_filename(a.get(), path.c_str(), 65536) != ARCHIVE_OK) return false;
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
