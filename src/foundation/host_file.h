// SPDX-License-Identifier: GPL-3.0-or-later
// The file-access layer every part of the emulator uses for host files:
// open an existing file for reading or for reading and writing, create a
// file (replacing it), seek to an absolute offset, read and write returning
// the number of bytes moved (0 on failure), and size (0 on failure).
//
// Opening never blocks: a FIFO or a device named where a file is expected
// would otherwise stall the program in open(2) or in the first read. The
// file is opened non-blocking and its descriptor checked with fstat before
// anything else is done with it; an existing file, whatever the mode, must
// be a regular file (creating a file where a FIFO or a device stands would
// write into it instead). The POSIX calls of the program's file handling
// live in this layer only.
#pragma once

#include <chrono>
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
    // The open file's descriptor, for an advisory lock on it; -1 when closed.
    int descriptor() const;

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

// Advisory locks (flock(2)) between programs that agree to take them:
// kivrel-disk holds one for its read-modify-write of an image, and the
// emulator may hold one on an image it has inserted for writing. A lock
// belongs to the open file, so it goes when that file is closed, also when
// its program is killed. Locks are exclusive.
enum class LockWait {
    No,  // fail at once (errno EWOULDBLOCK) when another open file holds it
    Yes, // wait until it is free
};

// The lock on a file the caller keeps open (HostFile::descriptor()).
bool lockDescriptor(int descriptor, LockWait wait);
void unlockDescriptor(int descriptor);

// The lock of the file a path names, on a descriptor of its own.
//
// A replacing write puts a new file under the name: a lock on the file it
// replaced protects nothing any more. So once locked, the path is looked up
// again; when it leads to another file by then, that one is opened and
// locked instead, and a program waiting for the lock always ends up
// holding the file now under the name.
class FileLock {
  public:
    FileLock() = default;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock(); // releases the lock

    // The file must exist and be a regular file (links are followed).
    // False with errno set; EWOULDBLOCK when wait is No and the file is
    // locked by another open file.
    bool acquire(const std::string& path, LockWait wait);
    // Tries until the lock is free or the time is up (EWOULDBLOCK then).
    bool acquireWithin(const std::string& path, std::chrono::milliseconds limit);
    void release();
    bool isHeld() const { return descriptor_ >= 0; }

  private:
    int descriptor_ = -1;
};

// Writes a file so that a failure never destroys the previous file of that
// name: the data go to a temporary file in the same directory, which
// replaces the target only once everything was written and synced.
//
// The temporary file has a name of its own (the target's name, ".tmp" and
// eight random letters), created exclusively and never through a symbolic
// link, so that temporaries a killed program left behind stop no later
// write; those older than a day are removed when the file is next written.
// A temporary is removed on every failure. Before the rename its data are
// synced, and after it the directory, so that a power cut leaves either
// the old or the new file, never an empty one. After a failure errno tells
// why.
//
// The file replaced is the one the name leads to: a symbolic link stays a
// link, and the file it points to gets the data (a link placed in a sticky
// folder that everyone may write, by someone other than the user and the
// folder's owner, is not followed, as the system itself refuses to).
// Only a regular file is replaced: a directory, FIFO or device named as the
// target is refused at open, and stays as it is.
//
// A replaced file keeps its permission bits, and its owner and group where
// the process may set them on the new file; a new one gets the bits
// open(2) gives (0666 less the umask). A file with more than one name (hard
// links), or one whose owner or group the new file could not take over and
// that the user may write, is written in place instead, so that every name
// keeps leading to it and it keeps its owner: the new data are written and
// synced into the temporary first, then copied over the file's contents,
// and the temporary is removed once the file itself is synced. Should that
// copy fail part way, the temporary stays, holding the complete new data.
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
    bool replaceInPlace();

    HostFile file_;
    std::string target_; // the name the data go to, links followed
    std::string temporary_;
    bool ownerKept_ = true; // the temporary has the replaced file's owner and group
};

} // namespace kivrel
