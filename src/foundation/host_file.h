// The file-access layer every part of the emulator uses for host files:
// open an existing file for reading or for reading and writing, create a
// file (replacing it), seek to an absolute offset, read and write returning
// the number of bytes moved (0 on failure), and size (0 on failure).
//
// Opening never blocks: a FIFO or a device named where a file is expected
// would otherwise stall the program in open(2) or in the first read. The
// file is opened non-blocking and its descriptor checked with fstat before
// anything else is done with it; an existing file opened for reading, or
// for reading and writing, must be a regular file. The POSIX calls of the
// program's file handling live in this layer only.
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
    // Flushes, then asks the system to put the file's data on the storage
    // device (fsync), so that it survives a power cut; false when that fails.
    bool sync();
    uint64_t size();

  private:
    friend class ReplacingFileWriter;
    // Opens a new file that must not exist yet (no symbolic link followed);
    // *alreadyExists tells a name clash from other failures.
    bool createNew(const std::string& path, bool* alreadyExists);
    bool adopt(int descriptor, const char* how);

    std::FILE* file_ = nullptr;
};

// Reads a whole file of at most maxBytes into out; false when it cannot be
// opened. A longer file is read only in its first maxBytes.
bool readFilePrefix(const std::string& path, uint8_t* out, size_t maxBytes, size_t* bytesRead);

// Asks the system to store a directory's entries (a rename in it) on the
// storage device; false when that fails. An empty directory is the current one.
bool syncDirectory(const std::string& directory);

// Writes a file so that a failure never destroys the previous file of that
// name: the data go to a temporary file in the same directory, which
// replaces the target only once everything was written and synced.
//
// The temporary file has a name of its own (the target's name, ".tmp" and
// random letters), created exclusively and never through a symbolic link,
// so that temporaries a killed program left behind stop no later write. It
// is removed on every failure. Before the rename its data are synced, and
// after it the directory, so that a power cut leaves either the old or the
// new file, never an empty one. A replaced file keeps its permission bits;
// a new one gets those open(2) gives (0666 less the umask). After a failure
// errno tells why.
class ReplacingFileWriter {
  public:
    ReplacingFileWriter() = default;
    ReplacingFileWriter(const ReplacingFileWriter&) = delete;
    ReplacingFileWriter& operator=(const ReplacingFileWriter&) = delete;
    ~ReplacingFileWriter(); // discards the temporary file unless committed

    bool open(const std::string& targetPath);
    size_t write(const void* data, size_t count);
    // Syncs the temporary file and renames it over the target; false (and
    // the temporary file removed) when syncing or renaming fails.
    bool commit();
    // As commit, but the file takes the target's name only while that name
    // is free (link(2)): false with errno EEXIST when a file has it,
    // whether it was there at open or appeared since.
    bool commitAsNew();
    void discard();
    bool isOpen() const { return file_.isOpen(); }

  private:
    bool finish(bool onlyAsNew);

    HostFile file_;
    std::string target_;
    std::string temporary_;
};

} // namespace kivrel
