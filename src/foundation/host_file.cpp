#include "foundation/host_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <utility>

namespace kivrel {

namespace {

// Clears O_NONBLOCK again once the descriptor is known to be one we use:
// reads and writes of a regular file never block anyway, and a device or
// pipe opened for writing then behaves as a blocking stream would.
bool makeBlocking(int descriptor) {
    const int flags = ::fcntl(descriptor, F_GETFL);
    return flags >= 0 && ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

// The directory part of a path for syncing it: up to its last separator,
// "." for a bare file name.
std::string directoryPart(const std::string& path) {
    const size_t cut = path.find_last_of('/');
    if (cut == std::string::npos) return ".";
    if (cut == 0) return "/";
    return path.substr(0, cut);
}

// Eight random letters and digits for a temporary file's name.
std::string randomSuffix(std::random_device& source) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string suffix;
    uint64_t bits = (uint64_t{source()} << 32) | source();
    for (int i = 0; i < 8; ++i) {
        suffix += kLetters[bits % 36];
        bits /= 36;
    }
    return suffix;
}

} // namespace

HostFile::HostFile(HostFile&& other) noexcept : file_(std::exchange(other.file_, nullptr)) {}

HostFile& HostFile::operator=(HostFile&& other) noexcept {
    if (this != &other) {
        close();
        file_ = std::exchange(other.file_, nullptr);
    }
    return *this;
}

HostFile::~HostFile() {
    close();
}

bool HostFile::open(const std::string& path, Mode mode) {
    close();
    if (path.empty()) return false;
    int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    const char* how = "rb";
    switch (mode) {
    case Mode::Read: flags |= O_RDONLY; break;
    case Mode::ReadWrite:
        flags |= O_RDWR;
        how = "r+b";
        break;
    case Mode::Create:
        // Non-blocking as well: a FIFO without a reader fails at once
        // instead of waiting for one.
        flags |= O_WRONLY | O_CREAT | O_TRUNC;
        how = "wb";
        break;
    }
    const int descriptor = ::open(path.c_str(), flags, 0666);
    if (descriptor < 0) return false;
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || (mode != Mode::Create && !S_ISREG(status.st_mode))) {
        ::close(descriptor);
        return false;
    }
    return adopt(descriptor, how);
}

bool HostFile::createNew(const std::string& path, bool* alreadyExists) {
    close();
    *alreadyExists = false;
    const int descriptor =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
    if (descriptor < 0) {
        *alreadyExists = errno == EEXIST;
        return false;
    }
    return adopt(descriptor, "wb");
}

bool HostFile::adopt(int descriptor, const char* how) {
    if (!makeBlocking(descriptor)) {
        ::close(descriptor);
        return false;
    }
    file_ = ::fdopen(descriptor, how);
    if (!file_) ::close(descriptor);
    return file_ != nullptr;
}

void HostFile::close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

bool HostFile::seek(uint64_t offset) {
    if (!file_ || offset > static_cast<uint64_t>(INT64_MAX)) return false;
    return fseeko(file_, static_cast<off_t>(offset), SEEK_SET) == 0;
}

size_t HostFile::read(void* data, size_t count) {
    if (!file_ || count == 0) return 0;
    size_t n = std::fread(data, 1, count, file_);
    if (n < count) std::clearerr(file_);
    return n;
}

size_t HostFile::write(const void* data, size_t count) {
    if (!file_ || count == 0) return 0;
    size_t n = std::fwrite(data, 1, count, file_);
    if (n < count) std::clearerr(file_);
    return n;
}

bool HostFile::flush() {
    return file_ && std::fflush(file_) == 0;
}

bool HostFile::sync() {
    return flush() && ::fsync(::fileno(file_)) == 0;
}

uint64_t HostFile::size() {
    if (!file_) return 0;
    off_t here = ftello(file_);
    if (here < 0 || fseeko(file_, 0, SEEK_END) != 0) return 0;
    off_t end = ftello(file_);
    fseeko(file_, here, SEEK_SET);
    return end < 0 ? 0 : static_cast<uint64_t>(end);
}

bool readFilePrefix(const std::string& path, uint8_t* out, size_t maxBytes, size_t* bytesRead) {
    HostFile file;
    if (bytesRead) *bytesRead = 0;
    if (!file.open(path, HostFile::Mode::Read)) return false;
    size_t total = 0;
    while (total < maxBytes) {
        size_t n = file.read(out + total, maxBytes - total);
        if (n == 0) break;
        total += n;
    }
    if (bytesRead) *bytesRead = total;
    return true;
}

bool syncDirectory(const std::string& directory) {
    const int descriptor =
        ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return false;
    const bool synced = ::fsync(descriptor) == 0;
    ::close(descriptor);
    return synced;
}

ReplacingFileWriter::~ReplacingFileWriter() {
    discard();
}

bool ReplacingFileWriter::open(const std::string& targetPath) {
    discard();
    if (targetPath.empty()) return false;
    target_ = targetPath;
    // The temporary file lives beside the target so that the final rename
    // stays inside one file system and replaces the target in one step.
    // Its random name never clashes with a leftover of an earlier run, but
    // a clash is tried again with new letters all the same.
    std::random_device randomSource;
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::string candidate = targetPath + ".tmp" + randomSuffix(randomSource);
        bool alreadyExists = false;
        if (file_.createNew(candidate, &alreadyExists)) {
            temporary_ = candidate;
            // A file that replaces another keeps who may read and write it.
            struct stat target {};
            if (::stat(targetPath.c_str(), &target) == 0 && S_ISREG(target.st_mode) &&
                ::fchmod(::fileno(file_.file_), target.st_mode & 07777) != 0) {
                discard();
                return false;
            }
            return true;
        }
        if (!alreadyExists) return false;
    }
    return false;
}

size_t ReplacingFileWriter::write(const void* data, size_t count) {
    return file_.write(data, count);
}

bool ReplacingFileWriter::commit() {
    return finish(false);
}

bool ReplacingFileWriter::commitAsNew() {
    return finish(true);
}

bool ReplacingFileWriter::finish(bool onlyAsNew) {
    if (!file_.isOpen()) return false;
    const bool synced = file_.sync();
    file_.close();
    const bool placed = synced && (onlyAsNew ? ::link(temporary_.c_str(), target_.c_str()) == 0
                                             : ::rename(temporary_.c_str(), target_.c_str()) == 0);
    if (!placed || onlyAsNew) discard(); // a linked file has both names
    if (!placed) return false;
    temporary_.clear();
    // The new name is stored with the directory. A file system that cannot
    // sync a directory has done what it can; the new file is in place.
    syncDirectory(directoryPart(target_));
    return true;
}

void ReplacingFileWriter::discard() {
    // Tidying up keeps the errno of the failure that led here.
    const int failure = errno;
    file_.close();
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
    }
    errno = failure;
}

} // namespace kivrel
