// SPDX-License-Identifier: GPL-3.0-or-later
// The disks of the two drives as files of the host: an image is read from
// its file (or out of a zip or lzh archive, whose first member is the
// image) and handed to the machine, and every sector the machine writes is
// written back into the file at once (disk_sink: the machine's DiskSink).
// Writes to a disk read out of an archive stay in the machine's copy.
//
// A disk read out of an archive comes in write-protected: what the machine
// would write could not go back into the archive, so the machine is told
// the disk is protected rather than letting the writes vanish.
//
// Written sectors reach the file at once, but the system may hold them in
// its cache for a while; a power cut then loses them. So a drive's writes
// are synced to the storage device: at once when the drive's last sync is
// a second old or more, otherwise within a second (syncDueWrites, called
// every frame), and always when the disk leaves the drive (eject, another
// disk inserted, a state loaded, the program's end). A disk written without
// a pause is thus synced about once a second, never more often.
//
// A disk inserted for writing is locked (an advisory lock, flock) while it
// is in the drive, so that kivrel-disk and another copy of the program
// leave it alone; an image another program holds locked comes in
// write-protected, with kDiskLockedMessage.
//
// A disk that cannot be inserted (a file that cannot be opened, a header
// image without its header or with a wrong media type, an archive that
// cannot be read, an image larger than the machine takes) leaves the drive
// as it was; callers show "ファイルが正しくありません。" with a second line
// naming the file and why (lastProblem(), badFileMessage()).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/archive_extractor.h"
#include "frontend/settings.h"
#include "host/machine_sinks.h"
#include "machine/machine.h"

namespace kivrel {

class DiskFileDialog;
class FileLock;
class HostClock;
class UserInterface;

inline constexpr const char* kBadFileMessage = "ファイルが正しくありません。";
inline constexpr const char* kDiskLockedMessage =
    "ほかのプログラムが使用中のディスクなので、書き込み禁止で挿入しました。";

// Why a disk could not be inserted.
enum class InsertProblem : uint8_t {
    None,
    NotFound,        // no file of that name
    Folder,          // a folder, not a file
    Unreadable,      // the file cannot be opened or read
    Empty,           // a file of no bytes
    TooLarge,        // larger than the machine takes (an archive's member too)
    NoHeader,        // not a raw image's size, and too short for a header image
    BadMediaType,    // a header image whose media type the drives cannot read
    ArchiveUnusable, // an archive that cannot be read, or holds no file
};

// The reason, for the second line of the message ("ファイルが見つかりません" ...).
std::string insertProblemText(InsertProblem problem);
// "ファイルが正しくありません。" and a second line: the file's path and the reason.
std::string badFileMessage(const std::string& path, InsertProblem problem);

// Puts a disk at the top of the history (LastDisk%d, LastDiskTitle%d, entry
// 0 the most recent): an entry with the same path moves up, else the oldest
// entry falls out.
void recordInHistory(Settings& settings, const std::string& path, const std::string& title);

// Whether a file is a snapshot (".sm7" in any case) rather than a disk image.
bool isSnapshotFile(std::string_view path);

// A disk's path as the program keeps it (in the drives, the settings, the
// history and the record of our snapshots' disks): absolute, with "." and
// ".." and symbolic links resolved as far as the path exists, so that the
// same file has one name whatever folder the program was started in.
std::string canonicalDiskPath(const std::string& path);

// The name a disk's path is kept under in a saved state, whose field holds
// 128 bytes: the path itself when it fits, else a stand-in, "@" and 16
// hexadecimal digits of the path's 64-bit FNV-1a hash, which the record of
// the disks our snapshots named turns back into the path
// (TrustedDisks::pathForStandIn). A program that does not know the
// stand-in finds no such file and asks for the disk.
std::string stateNameOf(const std::string& path);

class DiskFiles final : public DiskSink {
  public:
    struct Services {
        UserInterface* ui = nullptr;          // the message of a disk asked for again
        DiskFileDialog* dialog = nullptr;     // asks where a disk that is gone is now
        ArchiveExtractor* archives = nullptr; // disks inside zip and lzh archives
        // Its millisecond tick spaces the syncs; without one every write is
        // synced at once.
        HostClock* clock = nullptr;
    };

    DiskFiles(Settings& settings, const Services& services);
    DiskFiles(const DiskFiles&) = delete;
    DiskFiles& operator=(const DiskFiles&) = delete;
    // Syncs the writes not yet synced (the program's end).
    ~DiskFiles() override;

    // The machine whose drives these are; created with this as its sink.
    void attach(Machine& machine) { machine_ = &machine; }

    // Reads the image at path (made canonical) and inserts it; a file that
    // opens only for reading is inserted write-protected. False when it
    // cannot be inserted. An untrusted disk (named by a snapshot from
    // elsewhere) is not kept as the drive's disk in the settings nor in
    // the history.
    bool insert(int drive, const std::string& path, bool protect, bool untrusted = false);
    // Why the last insertion failed (None after a success).
    InsertProblem lastProblem() const { return lastProblem_; }
    void eject(int drive);
    // The Protect command: the protection turned round, where allowed.
    void toggleProtect(int drive);
    // Inserts the disks named (start-up: the settings and the command line;
    // after a state load: the disks it names); an empty name ejects. A disk
    // that cannot be inserted is ejected and the disk file dialog asks
    // where it is.
    void restoreDrives(const std::array<std::string, 2>& paths, const std::array<bool, 2>& protect,
                       const std::array<bool, 2>& untrusted = {});

    // The disk's title in the menus and the history: a header image's name,
    // else the file name without its extension; "<No Name>" when neither
    // gives one. A header image's name is in the machine's character set.
    std::string diskTitle(int drive) const;
    ArchiveKind archiveKind(int drive) const {
        return drives_[static_cast<size_t>(drive & 1)].archiveKind;
    }
    // The path of the disk in the drive; empty without a disk.
    std::string path(int drive) const;
    // The paths of the disks in both drives.
    std::array<std::string, 2> paths() const { return {path(0), path(1)}; }
    // The disk came in from a snapshot from elsewhere (write-protected).
    bool untrusted(int drive) const { return drives_[static_cast<size_t>(drive & 1)].untrusted; }
    // The path to keep for the drive in the settings: none for an untrusted disk.
    std::string settingsPath(int drive) const {
        return untrusted(drive) ? std::string() : path(drive);
    }

    // Syncs the drives whose writes wait for a sync and whose last sync is
    // a second old; cheap when nothing waits (called every frame).
    void syncDueWrites();
    // Syncs every drive whose writes wait for a sync, now.
    void syncWrites();

    // ---- DiskSink ----
    bool writeDisk(int drive, uint64_t offset, std::span<const uint8_t> data) override;

  private:
    struct DriveFile {
        std::string path;
        ArchiveKind archiveKind = ArchiveKind::PlainFile;
        bool untrusted = false;
        std::shared_ptr<FileLock> lock; // held while the disk may be written
        bool pending = false;           // written data not yet synced
        bool syncedBefore = false;
        uint32_t lastSyncMilliseconds = 0;
    };

    // The image at path (an archive's member); a problem when it cannot be read.
    InsertProblem readImage(const std::string& path, ArchiveKind kind, std::vector<uint8_t>& image,
                            bool& readOnly) const;
    bool syncIsDue(int drive) const;
    void syncDrive(int drive);
    void noteSynced(int drive);

    Settings& settings_;
    Services services_;
    Machine* machine_ = nullptr;
    std::array<DriveFile, 2> drives_{};
    InsertProblem lastProblem_ = InsertProblem::None;
};

} // namespace kivrel
