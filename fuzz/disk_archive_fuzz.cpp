// SPDX-License-Identifier: GPL-3.0-or-later
// zip and lzh archives: the first member of the input, read by libarchive,
// never grows beyond the limit.
#include "frontend/libarchive_extractor.h"

#include <cstdlib>

using namespace kivrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t kLimit = 500000;
    for (ArchiveKind kind : {ArchiveKind::Zip, ArchiveKind::Lzh}) {
        std::vector<uint8_t> member;
        if (extractFirstMemberFromMemory(data, size, kind, kLimit, member) &&
            member.size() > kLimit)
            std::abort();
    }
    return 0;
}
