#include "foundation/host_file.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

namespace kivrel {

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
    const char* how = mode == Mode::Read ? "rb" : mode == Mode::ReadWrite ? "r+b" : "wb";
    file_ = std::fopen(path.c_str(), how);
    if (file_ && mode != Mode::Create) {
        // A directory opens on some systems; it is not a file we can use.
        std::error_code ec;
        if (std::filesystem::is_directory(path, ec)) close();
    }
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

ReplacingFileWriter::~ReplacingFileWriter() {
    discard();
}

bool ReplacingFileWriter::open(const std::string& targetPath) {
    discard();
    if (targetPath.empty()) return false;
    target_ = targetPath;
    // The temporary file lives beside the target so that the final rename
    // stays inside one file system and replaces the target in one step.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = targetPath + ".tmp" + std::to_string(attempt);
        std::error_code ec;
        if (std::filesystem::exists(candidate, ec)) continue;
        if (file_.open(candidate, HostFile::Mode::Create)) {
            temporary_ = candidate;
            return true;
        }
        return false;
    }
    return false;
}

size_t ReplacingFileWriter::write(const void* data, size_t count) {
    return file_.write(data, count);
}

bool ReplacingFileWriter::commit() {
    if (!file_.isOpen()) return false;
    bool flushed = file_.flush();
    file_.close();
    std::error_code ec;
    if (flushed) std::filesystem::rename(temporary_, target_, ec);
    if (!flushed || ec) {
        std::filesystem::remove(temporary_, ec);
        temporary_.clear();
        return false;
    }
    temporary_.clear();
    return true;
}

void ReplacingFileWriter::discard() {
    file_.close();
    if (!temporary_.empty()) {
        std::error_code ec;
        std::filesystem::remove(temporary_, ec);
        temporary_.clear();
    }
}

} // namespace kivrel
