#include "replacing_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace kivrel::disktool {

namespace {

std::string directoryOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string reason(int error) {
    return std::strerror(error);
}

// The mode a newly created file gets from open(2): 0666 less the umask.
mode_t newFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

bool writeAll(int fd, std::span<const uint8_t> bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Owns the temporary file until it has taken the target's place.
class TemporaryFile {
  public:
    ~TemporaryFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    bool create(const std::string& directory) {
        std::string pattern = directory + "/.kivrel-disk-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        fd_ = mkstemp(name.data());
        if (fd_ < 0) return false;
        path_ = name.data();
        return true;
    }
    int fd() const { return fd_; }
    const std::string& path() const { return path_; }
    bool close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }
    // The file now lives under the target's name.
    void release() { path_.clear(); }

  private:
    int fd_ = -1;
    std::string path_;
};

} // namespace

bool writeWholeFile(const std::string& path, std::span<const uint8_t> bytes, ExistingFile existing,
                    std::string& error) {
    const auto fail = [&](const std::string& what) {
        error = "cannot write " + path + ": " + what;
        return false;
    };
    struct stat target {};
    const bool exists = ::stat(path.c_str(), &target) == 0;
    if (exists && existing == ExistingFile::Refuse) {
        error = path + " exists already";
        return false;
    }
    if (exists && !S_ISREG(target.st_mode)) return fail("not a regular file");

    TemporaryFile temporary;
    if (!temporary.create(directoryOf(path))) return fail(reason(errno));
    const mode_t mode = exists ? (target.st_mode & 07777) : newFileMode();
    if (::fchmod(temporary.fd(), mode) != 0 || !writeAll(temporary.fd(), bytes) ||
        ::fsync(temporary.fd()) != 0)
        return fail(reason(errno));
    if (!temporary.close()) return fail(reason(errno));

    if (existing == ExistingFile::Refuse) {
        // link() fails when the name was taken meanwhile: nothing is replaced.
        if (::link(temporary.path().c_str(), path.c_str()) != 0) {
            if (errno == EEXIST) {
                error = path + " exists already";
                return false;
            }
            return fail(reason(errno));
        }
    } else if (::rename(temporary.path().c_str(), path.c_str()) != 0) {
        return fail(reason(errno));
    } else {
        temporary.release();
    }
    // The new directory entry is made durable as well.
    const int directory = ::open(directoryOf(path).c_str(), O_RDONLY | O_DIRECTORY);
    if (directory >= 0) {
        ::fsync(directory);
        ::close(directory);
    }
    return true;
}

} // namespace kivrel::disktool
