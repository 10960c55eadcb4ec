// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as the record of the disks this program's snapshots named:
// every path read must be one a drive can hold, and writing the paths back
// must give a record that reads the same.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/command_line.h"
#include "frontend/trusted_disks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> paths = kivrel::parseTrustedDisks(text);
    if (paths.size() > kivrel::kMaxTrustedDisks) std::abort();
    for (const std::string& path : paths)
        if (path.empty() || path.size() > kivrel::kMaxImagePathBytes ||
            path.find_first_of(std::string_view("\n\r\0", 3)) != std::string::npos)
            std::abort();
    if (kivrel::parseTrustedDisks(kivrel::trustedDisksText(paths)) != paths) std::abort();
    return 0;
}
