// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/host_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>
#include <random>
#include <string_view>
#include <thread>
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

// A temporary file's name: the target's, ".tmp" and eight letters or digits.
constexpr char kTemporaryMark[] = ".tmp";
constexpr size_t kTemporaryLetters = 8;
constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
// Temporaries of writes that never finished are removed at this age: a
// younger one may belong to a write still going on in another program.
constexpr time_t kStaleTemporarySeconds = 24 * 60 * 60;

std::string randomSuffix(std::random_device& source) {
    std::string suffix;
    uint64_t bits = (uint64_t{source()} << 32) | source();
    for (size_t i = 0; i < kTemporaryLetters; ++i) {
        suffix += kLetters[bits % 36];
        bits /= 36;
    }
    return suffix;
}

bool isTemporaryOf(const std::string& entry, const std::string& base) {
    const size_t prefix = base.size() + sizeof kTemporaryMark - 1;
    if (entry.size() != prefix + kTemporaryLetters || entry.compare(0, base.size(), base) != 0 ||
        entry.compare(base.size(), sizeof kTemporaryMark - 1, kTemporaryMark) != 0)
        return false;
    for (size_t i = prefix; i < entry.size(); ++i)
        if (std::string_view(kLetters).find(entry[i]) == std::string_view::npos) return false;
    return true;
}

// Removes this user's temporaries beside target that a write interrupted
// (a crash, a power cut) left behind more than a day ago.
void removeStaleTemporaries(const std::string& target) {
    const std::string directory = directoryPart(target);
    const size_t cut = target.find_last_of('/');
    const std::string base = cut == std::string::npos ? target : target.substr(cut + 1);
    DIR* folder = ::opendir(directory.c_str());
    if (!folder) return;
    const time_t now = std::time(nullptr);
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (!isTemporaryOf(name, base)) continue;
        struct stat status {};
        if (::fstatat(::dirfd(folder), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(status.st_mode) && status.st_uid == ::geteuid() &&
            now - status.st_mtime > kStaleTemporarySeconds)
            ::unlinkat(::dirfd(folder), name.c_str(), 0);
    }
    ::closedir(folder);
}

// The system does not follow a link that lies in a sticky folder everyone
// may write (as /tmp) when the link belongs neither to the user nor to the
// folder's owner (fs.protected_symlinks): someone else may have put it
// there to have the user's program write where that person chose. The
// writer follows links itself, so it keeps to the same rule.
bool mayFollow(const std::string& link, const struct stat& linkStatus) {
    struct stat folder {};
    if (::stat(directoryPart(link).c_str(), &folder) != 0) return false;
    const bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
    return !shared || linkStatus.st_uid == ::geteuid() || linkStatus.st_uid == folder.st_uid;
}

// The name path finally leads to, following symbolic links; a name that
// does not exist (also the end of a dangling link) is where a new file
// goes. False with errno set: ELOOP for a circle of links, EACCES for a
// link not to be followed.
bool followLinks(std::string path, std::string& resolved) {
    for (int hop = 0; hop < 40; ++hop) {
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0) {
            if (errno != ENOENT) return false;
            resolved = path;
            return true;
        }
        if (!S_ISLNK(status.st_mode)) {
            resolved = path;
            return true;
        }
        if (!mayFollow(path, status)) {
            errno = EACCES;
            return false;
        }
        char destination[PATH_MAX];
        const ssize_t n = ::readlink(path.c_str(), destination, sizeof destination);
        if (n <= 0 || static_cast<size_t>(n) >= sizeof destination) {
            if (n >= 0) errno = ENAMETOOLONG;
            return false;
        }
        const std::string next(destination, static_cast<size_t>(n));
        path = next.front() == '/' ? next : directoryPart(path) + "/" + next;
    }
    errno = ELOOP;
    return false;
}

// Writes count bytes at offset, through short writes; false on failure.
bool writeAllAt(int descriptor, const uint8_t* data, size_t count, off_t offset) {
    while (count > 0) {
        const ssize_t n = ::pwrite(descriptor, data, count, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        count -= static_cast<size_t>(n);
        offset += n;
    }
    return true;
}

bool flockRetrying(int descriptor, int operation) {
    for (;;) {
        if (::flock(descriptor, operation) == 0) return true;
        if (errno != EINTR) return false;
    }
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
        // instead of waiting for one. Truncated only once it is known to
        // be a regular file.
        flags |= O_WRONLY | O_CREAT;
        how = "wb";
        break;
    }
    const int descriptor = ::open(path.c_str(), flags, 0666);
    if (descriptor < 0) return false;
    struct stat status {};
    int failure = 0;
    if (::fstat(descriptor, &status) != 0)
        failure = errno;
    else if (!S_ISREG(status.st_mode))
        failure = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
    else if (mode == Mode::Create && ::ftruncate(descriptor, 0) != 0)
        failure = errno;
    if (failure != 0) {
        ::close(descriptor);
        errno = failure;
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

int HostFile::descriptor() const {
    return file_ ? ::fileno(file_) : -1;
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

bool lockDescriptor(int descriptor, LockWait wait) {
    return flockRetrying(descriptor, LOCK_EX | (wait == LockWait::No ? LOCK_NB : 0));
}

void unlockDescriptor(int descriptor) {
    flockRetrying(descriptor, LOCK_UN);
}

FileLock::~FileLock() {
    release();
}

bool FileLock::acquire(const std::string& path, LockWait wait) {
    release();
    // Each round locks the file then under the name; a replacing write
    // between the open and the lock sends it round again. The rounds are
    // bounded, since every one means another program finished a write.
    for (int round = 0; round < 100; ++round) {
        const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (descriptor < 0) return false;
        struct stat locked {
        }, named{};
        if (::fstat(descriptor, &locked) != 0 || !S_ISREG(locked.st_mode)) {
            const int failure = S_ISDIR(locked.st_mode) ? EISDIR : EINVAL;
            ::close(descriptor);
            errno = failure;
            return false;
        }
        if (!lockDescriptor(descriptor, wait)) {
            const int failure = errno;
            ::close(descriptor);
            errno = failure;
            return false;
        }
        if (::stat(path.c_str(), &named) == 0 && named.st_dev == locked.st_dev &&
            named.st_ino == locked.st_ino) {
            descriptor_ = descriptor;
            return true;
        }
        ::close(descriptor);
    }
    errno = EAGAIN;
    return false;
}

bool FileLock::acquireWithin(const std::string& path, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (acquire(path, LockWait::No)) return true;
        if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void FileLock::release() {
    if (descriptor_ >= 0) ::close(descriptor_); // closing the file ends its lock
    descriptor_ = -1;
}

ReplacingFileWriter::~ReplacingFileWriter() {
    discard();
}

bool ReplacingFileWriter::open(const std::string& targetPath) {
    discard();
    if (targetPath.empty()) return false;
    if (!followLinks(targetPath, target_)) return false;
    struct stat target {};
    const bool replacing = ::stat(target_.c_str(), &target) == 0;
    if (replacing && !S_ISREG(target.st_mode)) {
        errno = S_ISDIR(target.st_mode) ? EISDIR : EINVAL;
        return false;
    }
    // The temporary file lives beside the target so that the final rename
    // stays inside one file system and replaces the target in one step.
    // Its random name never clashes with a leftover of an earlier run, but
    // a clash is tried again with new letters all the same.
    std::random_device randomSource;
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::string candidate = target_ + kTemporaryMark + randomSuffix(randomSource);
        bool alreadyExists = false;
        if (file_.createNew(candidate, &alreadyExists)) {
            temporary_ = candidate;
            ownerKept_ = true;
            if (!replacing) return true;
            // A file that replaces another keeps its owner and group where
            // the process may give them (root may; a user may give a group
            // of theirs), then who may read and write it: the mode comes
            // last, since a change of owner clears the set-ID bits.
            const int descriptor = file_.descriptor();
            struct stat made {};
            if (::fstat(descriptor, &made) == 0 &&
                (made.st_uid != target.st_uid || made.st_gid != target.st_gid) &&
                ::fchown(descriptor, target.st_uid, target.st_gid) != 0) {
                ownerKept_ = made.st_uid == target.st_uid &&
                             ::fchown(descriptor, static_cast<uid_t>(-1), target.st_gid) == 0;
            }
            if (::fchmod(descriptor, target.st_mode & 07777) != 0) {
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
    if (!synced) {
        discard();
        return false;
    }
    // In place: a file with several names, or one whose owner the new file
    // could not take over, as long as the user may write it (a file another
    // user left in the user's folder is replaced, as before).
    struct stat target {};
    if (!onlyAsNew && ::lstat(target_.c_str(), &target) == 0 && S_ISREG(target.st_mode) &&
        (target.st_nlink > 1 || (!ownerKept_ && ::access(target_.c_str(), W_OK) == 0))) {
        if (!replaceInPlace()) return false;
        removeStaleTemporaries(target_);
        return true;
    }
    const bool placed = onlyAsNew ? ::link(temporary_.c_str(), target_.c_str()) == 0
                                  : ::rename(temporary_.c_str(), target_.c_str()) == 0;
    if (!placed || onlyAsNew) discard(); // a linked file has both names
    if (!placed) return false;
    temporary_.clear();
    // The new name is stored with the directory. A file system that cannot
    // sync a directory has done what it can; the new file is in place.
    syncDirectory(directoryPart(target_));
    removeStaleTemporaries(target_);
    return true;
}

bool ReplacingFileWriter::replaceInPlace() {
    const int source = ::open(temporary_.c_str(), O_RDONLY | O_CLOEXEC);
    const int target =
        ::open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK);
    struct stat from {
    }, to{};
    const auto fail = [&](bool keepTemporary) {
        const int failure = errno;
        if (source >= 0) ::close(source);
        if (target >= 0) ::close(target);
        if (keepTemporary)
            temporary_.clear(); // the only complete copy of the new data
        else
            discard();
        errno = failure;
        return false;
    };
    if (source < 0 || target < 0 || ::fstat(source, &from) != 0 || ::fstat(target, &to) != 0)
        return fail(false);
    if (!S_ISREG(to.st_mode)) {
        errno = EINVAL;
        return fail(false);
    }
    // The room is taken before the first byte is overwritten, so that a
    // full disk leaves the file as it was.
    if (from.st_size > to.st_size) {
        const int reserved = ::posix_fallocate(target, 0, from.st_size);
        if (reserved != 0 && reserved != EINVAL && reserved != EOPNOTSUPP) {
            [[maybe_unused]] const int restored = ::ftruncate(target, to.st_size);
            errno = reserved;
            return fail(false);
        }
    }
    uint8_t chunk[65536];
    off_t offset = 0;
    for (;;) {
        const ssize_t n = ::read(source, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(true);
        if (n == 0) break;
        if (!writeAllAt(target, chunk, static_cast<size_t>(n), offset)) return fail(true);
        offset += n;
    }
    if (::ftruncate(target, offset) != 0 || ::fsync(target) != 0) return fail(true);
    ::close(source);
    if (::close(target) != 0) return fail(true);
    discard();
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
