// SPDX-License-Identifier: GPL-3.0-or-later
// The disk images this program's own snapshots named, so that loading a
// snapshot re-inserts only those disks writable.
//
// A snapshot names its disks by path, and loading it inserts them again. A
// snapshot from someone else could name any file of a disk image's size (a
// raw image is any file of 286,720 or 327,680 bytes), and the program in
// that snapshot could then write into it. So every successful snapshot save
// records the image paths in its drives, and a load re-inserts a disk that
// is not recorded write-protected, as if the user had asked for read-only.
// One's own snapshots (the automatic one included) load as before.
//
// The record is the text file "snapshot_disks.txt" beside the settings:
// one path per line (LF), most recently saved first, at most
// kMaxTrustedDisks paths of at most kMaxImagePathBytes. Lines that break these rules
// are skipped when read; a file that is missing, unreadable or larger than
// kMaxTrustedDisksFileSize records nothing.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/command_line.h"

namespace kivrel {

inline constexpr const char* kTrustedDisksFileName = "snapshot_disks.txt";
inline constexpr size_t kMaxTrustedDisks = 64;
inline constexpr size_t kMaxTrustedDisksFileSize = kMaxTrustedDisks * (kMaxImagePathBytes + 1);

// The paths of a record file's text, in order, without repeats.
std::vector<std::string> parseTrustedDisks(std::string_view text);
// The text of a record file holding the paths.
std::string trustedDisksText(const std::vector<std::string>& paths);

class TrustedDisks {
  public:
    // The record file's path; empty keeps the record for this run only.
    void setRecordFile(std::string path) { recordFile_ = std::move(path); }

    // Whether a snapshot saved by this program named the image.
    bool contains(const std::string& imagePath) const;
    // The recorded image a snapshot names by its stand-in (a path too long
    // for the snapshot's path field, disk_files.h); empty when none is.
    std::string pathForStandIn(const std::string& standIn) const;
    // Records the images a snapshot just saved names (empty paths are
    // skipped); false when the record file could not be written.
    bool add(const std::vector<std::string>& imagePaths);

  private:
    std::vector<std::string> read() const;

    std::string recordFile_;
    // Recorded during this run: also without a record file, and when
    // writing it failed.
    std::vector<std::string> thisRun_;
};

} // namespace kivrel
