// The runner's settings file, command line and snapshots, taken as the
// desktop program takes them: with --dir, "Kivrel.ini" there is read at
// start and written at exit; the positional arguments are the program's
// command line; --load-state and --save-state go through the snapshot
// commands of the System menu, with the file "chosen" in their dialogs.
#pragma once

#include <array>
#include <string>

#include "config/program_files.h"
#include "config/fdc_snapshot_drives.h"
#include "config/snapshot_file.h"
#include "host/file_dialogs.h"

namespace kivrel {
class Machine;
}

namespace kivrel::headless {

struct Options;

// Where the runner's fixed-name files are: --dir, or the program's own
// directory (with the per-user data directory when that is not writable).
ProgramFiles runnerFiles(const Options& options, const char* argv0);

class HeadlessPersistence {
public:
    HeadlessPersistence(Machine& machine, const Options& options, ProgramFiles files);

    // Start-up: the settings (with --dir) and the command line.
    void readStartupSettings();
    // After the machine reset, before the first frame: the start-up
    // restore and --load-state. False when a snapshot named on the command
    // line or by --load-state failed to load, or a disk named on the
    // command line could not be inserted.
    bool beforeFirstFrame();
    // After the last frame: --save-state, then the settings (with --dir).
    // False when the requested save or the settings file failed.
    bool afterLastFrame();

    // The drives' image paths from the settings and the command line; the
    // start-up restore inserts them unless a snapshot is restored.
    const std::string& imagePath(int drive) const;

private:
    Machine& machine_;
    const Options& options_;
    ProgramFiles files_;
    ScriptedFileDialogs dialogs_;
    FdcSnapshotDrives drives_;
    SnapshotFile snapshot_;
    bool snapshotFromCommandLine_ = false;
    std::array<bool, 2> diskFromCommandLine_{};
};

} // namespace kivrel::headless
