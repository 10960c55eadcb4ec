// The file-access layer every part of the emulator uses for host files:
// open an existing file for reading or for reading and writing, create a
// file (replacing it), seek to an absolute offset, read and write returning
// the number of bytes moved (0 on failure), and size (0 on failure).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace kivrel {

class HostFile {
  public:
    enum class Mode { Read, ReadWrite, Create };

    HostFile() = default;
    HostFile(const HostFile&) = delete;
    HostFile& operator=(const HostFile&) = delete;
    HostFile(HostFile&& other) noexcept;
    HostFile& operator=(HostFile&& other) noexcept;
    ~HostFile();

    bool open(const std::string& path, Mode mode);
    void close();
    bool isOpen() const { return file_ != nullptr; }

    bool seek(uint64_t offset);
    size_t read(void* data, size_t count);
    size_t write(const void* data, size_t count);
    // Pushes buffered writes to the operating system; false when that fails.
    bool flush();
    uint64_t size();

  private:
    std::FILE* file_ = nullptr;
};

// Reads a whole file of at most maxBytes into out; false when it cannot be
// opened. A longer file is read only in its first maxBytes.
bool readFilePrefix(const std::string& path, uint8_t* out, size_t maxBytes, size_t* bytesRead);

// Writes a file so that a failure never destroys the previous file of that
// name: the data go to a temporary file in the same directory, which
// replaces the target only once everything was written and flushed.
class ReplacingFileWriter {
  public:
    ReplacingFileWriter() = default;
    ReplacingFileWriter(const ReplacingFileWriter&) = delete;
    ReplacingFileWriter& operator=(const ReplacingFileWriter&) = delete;
    ~ReplacingFileWriter(); // discards the temporary file unless committed

    bool open(const std::string& targetPath);
    size_t write(const void* data, size_t count);
    // Renames the temporary file over the target; false (and the temporary
    // file removed) when flushing or renaming fails.
    bool commit();
    void discard();
    bool isOpen() const { return file_.isOpen(); }

  private:
    HostFile file_;
    std::string target_;
    std::string temporary_;
};

} // namespace kivrel
