// SPDX-License-Identifier: GPL-3.0-or-later
// Writing a whole file in one step, through the program's replacing
// writer: a reader sees either the old file or the complete new one, and
// every failure leaves the target as it was. A file that must not exist
// yet is linked to its name, so one appearing meanwhile is not replaced.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace kivrel::disktool {

enum class ExistingFile { Replace, Refuse };

// False with a one-line reason in error. A replaced file keeps its
// permission bits, owner, group and names (links are followed, a file with
// several names is written in place); a new one gets 0666 less the umask.
bool writeWholeFile(const std::string& path, std::span<const uint8_t> bytes, ExistingFile existing,
                    std::string& error);

} // namespace kivrel::disktool
