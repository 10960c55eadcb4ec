// SPDX-License-Identifier: GPL-3.0-or-later
// zip and lzh archives read from a file, as the drives read a disk archive
// named on the command line or in a menu: libarchive pulls the bytes
// through the host-file layer with the read, seek and skip callbacks of
// LibarchiveExtractor (the zip reader seeks to the central directory at
// the end, readers skip what they do not need). The input lies in a memory
// file reached by its /proc path, so that no disk file is written for each
// input. The member found never grows beyond the limit, and reading the
// same bytes from memory finds the same member: the callbacks move through
// the file as libarchive's own memory reader moves through the bytes.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "frontend/libarchive_extractor.h"

using namespace kivrel;

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t kLimit = 500000;
    static const int file = ::memfd_create("kivrel-fuzz-archive", MFD_CLOEXEC);
    static const std::string path = "/proc/self/fd/" + std::to_string(file);
    require(file >= 0);
    require(::ftruncate(file, 0) == 0);
    for (size_t written = 0; written < size;) {
        const ssize_t n =
            ::pwrite(file, data + written, size - written, static_cast<off_t>(written));
        require(n > 0);
        written += static_cast<size_t>(n);
    }
    LibarchiveExtractor extractor;
    for (ArchiveKind kind : {ArchiveKind::Zip, ArchiveKind::Lzh}) {
        std::vector<uint8_t> fromFile, fromMemory;
        const bool foundInFile = extractor.extractFirstMember(path, kind, kLimit, fromFile);
        const bool foundInMemory =
            extractFirstMemberFromMemory(data, size, kind, kLimit, fromMemory);
        require(!foundInFile || fromFile.size() <= kLimit);
        require(foundInFile == foundInMemory && fromFile == fromMemory);
    }
    return 0;
}
