// SPDX-License-Identifier: GPL-3.0-or-later
#include "replacing_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "foundation/host_file.h"

namespace kivrel::disktool {

bool writeWholeFile(const std::string& path, std::span<const uint8_t> bytes, ExistingFile existing,
                    std::string& error) {
    const auto fail = [&](const std::string& what) {
        error = "cannot write " + path + ": " + what;
        return false;
    };
    const auto taken = [&] {
        error = path + " exists already";
        return false;
    };
    // A path that is missing only means a new file will be created; an existing one must be a
    // regular file before it can be replaced.
    struct stat target {};
    const bool exists = ::stat(path.c_str(), &target) == 0;
    if (exists && existing == ExistingFile::Refuse) return taken();
    if (exists && !S_ISREG(target.st_mode)) return fail("not a regular file");

    ReplacingFileWriter writer;
    // errno is cleared so an old value from an earlier call is not reported if open fails.
    errno = 0;
    if (!writer.open(path)) return fail(std::strerror(errno));
    if (writer.write(bytes.data(), bytes.size()) != bytes.size()) {
        // errno is saved before discard, because that call could overwrite it.
        const int failure = errno;
        writer.discard();
        return fail(std::strerror(failure));
    }
    if (existing == ExistingFile::Refuse) {
        // The name may have been taken meanwhile: nothing is replaced then.
        if (!writer.commitAsNew()) return errno == EEXIST ? taken() : fail(std::strerror(errno));
    } else if (!writer.commit()) {
        return fail(std::strerror(errno));
    }
    return true;
}

} // namespace kivrel::disktool
