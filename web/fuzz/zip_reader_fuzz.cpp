// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as a zip archive dropped on the browser page, and as a raw
// deflate stream: both readers stay inside the input and the size limit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "zip_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> input(data, size);
    constexpr size_t kLimit = 500000;
    std::vector<uint8_t> member;
    if (kivrel::web::readFirstZipMember(input, kLimit, member) == kivrel::web::ZipRead::Ok &&
        member.size() > kLimit)
        std::abort();
    std::vector<uint8_t> out;
    size_t consumed = 0;
    kivrel::web::inflateRaw(input, kLimit, out, &consumed);
    if (out.size() > kLimit || consumed > size) std::abort();
    return 0;
}
