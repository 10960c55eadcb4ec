// SPDX-License-Identifier: GPL-3.0-or-later
// The runner's settings file, command line and snapshots, taken as the
// desktop program takes them: with --dir, "Kivrel.ini" there is read at
// start and written at exit; the positional arguments are the program's
// command line; --load-state and --save-state go through the snapshot
// commands of the System menu, with the file "chosen" in their dialogs.
#pragma once

#include <array>
#include <string>

#include "frontend/file_dialogs.h"
#include "frontend/program_files.h"
#include "frontend/settings.h"

namespace kivrel {
class Session;
class UserInterface;
} // namespace kivrel

namespace kivrel::headless {

struct Options;

// Where the runner's fixed-name files are: --dir, or the program's own
// directory (with the per-user data directory when that is not writable).
ProgramFiles runnerFiles(const Options& options, const char* argv0);

class HeadlessPersistence {
  public:
    HeadlessPersistence(Settings& settings, const Options& options, ProgramFiles files);

    // The snapshot dialogs' answers.
    FileDialogs& dialogs() { return dialogs_; }
    // Start-up: the settings (with --dir) and the command line; errors of
    // the command line go to ui.
    void readStartupSettings(UserInterface& ui);
    // After the machine was made, before the first frame: the start-up
    // restore and --load-state. False when a snapshot named on the command
    // line or by --load-state failed to load, or a disk named on the
    // command line could not be inserted.
    bool beforeFirstFrame(Session& session);
    // After the last frame: --save-state, then the settings (with --dir).
    // False when the requested save or the settings file failed.
    bool afterLastFrame(Session& session);

  private:
    Settings& settings_;
    const Options& options_;
    ProgramFiles files_;
    ScriptedFileDialogs dialogs_;
    std::string snapshotPath_;
    bool snapshotFromCommandLine_ = false;
    std::array<bool, 2> diskFromCommandLine_{};
};

} // namespace kivrel::headless
