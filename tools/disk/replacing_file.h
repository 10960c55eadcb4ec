// Writing a whole file in one step. The bytes go to a temporary file that
// is created exclusively, with a unique name, in the target's directory;
// it is flushed to the disk and only then renamed over the target (or
// linked to its name when the target must not exist yet), so a reader
// sees either the old file or the complete new one. Every failure removes
// the temporary file and leaves the target as it was.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace kivrel::disktool {

enum class ExistingFile { Replace, Refuse };

// False with a one-line reason in error. A replaced file keeps its
// permission bits; a new one gets 0666 less the umask.
bool writeWholeFile(const std::string& path, std::span<const uint8_t> bytes, ExistingFile existing,
                    std::string& error);

} // namespace kivrel::disktool
