// SPDX-License-Identifier: GPL-3.0-or-later
// Snapshot files (".sm7"): the complete state of the emulated machine.
//
//   offset  size    content
//        0     12   magic "Kivrel SNAP" and a NUL
//       12      5   version text of the writing program, "0.17" and a NUL
//       17      1   format number, 1
//       18     14   zero
//       32 104898   the device state blocks in machine order
//                   (Machine::saveState / loadState)
//
// A complete snapshot is 104,930 bytes. The floppy block names the disk
// image files; the images themselves are not in the snapshot.
//
// Loading: a block counts as read when its read yields at least one byte,
// so a file cut inside the last block still loads. A block that yields
// nothing ends the load: the file is reported as incorrect and the machine
// is reset as the Reset command does. Saving: the file is written beside
// the old one and replaces it only when complete, so a failed save (disk
// full, say) keeps the user's earlier snapshot.
//
// A loaded snapshot's disks are inserted again with the protection it
// saved, except that a disk no snapshot of this program named (see
// trusted_disks.h, recorded beside the settings in the program's directory
// for fixed-name files) is inserted write-protected: a snapshot from
// elsewhere cannot have a file written.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "frontend/file_dialogs.h"
#include "frontend/program_files.h"
#include "frontend/settings.h"
#include "frontend/trusted_disks.h"

namespace kivrel {

class Machine;
class UserInterface;

inline constexpr size_t kSnapshotHeaderSize = 32;
inline constexpr size_t kSnapshotBlocksSize = 104898;
inline constexpr size_t kSnapshotFileSize = kSnapshotHeaderSize + kSnapshotBlocksSize;
inline constexpr const char* kSnapshotMagic = "Kivrel SNAP";
inline constexpr const char* kProgramVersion = "0.17";
inline constexpr uint8_t kSnapshotFormat = 1;

// The messages of snapshot operations.
inline constexpr const char* kMessageCannotOpen = "ファイルが開けません。";
inline constexpr const char* kMessageCannotRead = "ファイルから読み込めません。";
inline constexpr const char* kMessageWrongFile = "ファイルが違います。";
inline constexpr const char* kMessageIncorrectFile = "ファイルが正しくありません。";
inline constexpr const char* kMessageCannotSave = "ファイルに保存できません。";
inline constexpr const char* kMessageDiskBusy =
    "ディスクにアクセス中のため、実行状態を保存できません。";

std::array<uint8_t, kSnapshotHeaderSize> makeSnapshotHeader();

// Why a header is refused; the message to show, empty when accepted.
// Messages about the format carry the version text stored in the file.
std::string snapshotHeaderProblem(std::span<const uint8_t, kSnapshotHeaderSize> header);

// What snapshot operations need of the floppy drives.
class SnapshotDrives {
  public:
    virtual ~SnapshotDrives() = default;
    // Written data put on the storage device before the drives are emptied.
    virtual void syncWrites() = 0;
    // Inserts the disks at these paths (an empty path ejects) with the
    // protection given; a disk that cannot be inserted is ejected and
    // asked for.
    // A disk marked untrusted came from a snapshot from elsewhere.
    virtual void restoreDrives(const std::array<std::string, 2>& paths,
                               const std::array<bool, 2>& protect,
                               const std::array<bool, 2>& untrusted = {}) = 0;
    // The paths of the disks in the drives.
    virtual std::array<std::string, 2> diskPaths() const = 0;
};

// The snapshot operations of the System menu, of "保存して終了" and of
// start-up. Errors go to the error box.
class SnapshotFile {
  public:
    // Null dialogs cancel every dialog; null drives hold nothing.
    SnapshotFile(Machine& machine, Settings& settings, const std::string& fixedDir,
                 UserInterface& ui, FileDialogs* dialogs, SnapshotDrives* drives)
        : machine_(machine), settings_(settings), fixedDir_(fixedDir), ui_(ui), dialogs_(dialogs),
          drives_(drives) {}

    // The file used by loads and saves without a dialog: the automatic
    // snapshot, or a snapshot named on the command line or dropped.
    std::string snapshotPath;

    // Saves to a file chosen in the save dialog, or to snapshotPath. Fails
    // at once, saying why, while a disk transfer is under way.
    bool saveSnapshot(bool withDialog);
    // Loads from a file chosen in the open dialog, or from snapshotPath.
    bool loadSnapshot(bool withDialog);
    // "保存して終了": saves the automatic snapshot; when that succeeds,
    // SaveExit is set and the result is true: the caller closes the main
    // window, which writes the settings on the way out.
    bool saveAndExit(const std::string& autosavePath);
    // Start-up, after the machine reset: with SaveExit set, restores the
    // snapshot at snapshotPath and clears SaveExit (written as false at exit
    // unless "保存して終了" is used again); otherwise inserts the disks
    // DiskA and DiskB name, without saved protection. True when a snapshot
    // was restored (the splash then ends after one more second).
    bool restoreAtStartup();

    // The load of a snapshot file's bytes: header, blocks, and what follows.
    bool loadFrom(std::span<const uint8_t> file);
    // A snapshot file's bytes of the machine as it is.
    std::vector<uint8_t> snapshotBytes() const;

  private:
    bool chooseFile(bool save, std::string& path);
    // The record of the disks our snapshots named, in fixedDir.
    TrustedDisks& trustedDisks();

    Machine& machine_;
    Settings& settings_;
    const std::string& fixedDir_;
    UserInterface& ui_;
    FileDialogs* dialogs_;
    SnapshotDrives* drives_;
    TrustedDisks trustedDisks_;
};

// The snapshot start-up restores after reading the settings: the automatic
// snapshot when SaveExit is set, else none (empty).
std::string startupSnapshotPath(const Settings& settings, const ProgramFiles& files);

} // namespace kivrel
