// SPDX-License-Identifier: GPL-3.0-or-later
#include "headless_persistence.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>

#include "frontend/command_line.h"
#include "frontend/session.h"
#include "frontend/settings_file.h"
#include "frontend/user_interface.h"
#include "headless_options.h"

namespace kivrel::headless {

namespace {

// The desktop's dialogs return full paths; so does the runner.
std::string absolutePath(const std::string& path) {
    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(path, ec);
    return ec ? path : full.string();
}

} // namespace

ProgramFiles runnerFiles(const Options& options, const char* argv0) {
    if (!options.dir.empty()) return ProgramFiles::inDirectory(options.dir);
    return locateProgramFiles(currentProgramFile(argv0),
                              userDataDirectory(std::getenv("XDG_DATA_HOME"), std::getenv("HOME")));
}

HeadlessPersistence::HeadlessPersistence(Settings& settings, const Options& options,
                                         ProgramFiles files)
    : settings_(settings), options_(options), files_(std::move(files)) {}

void HeadlessPersistence::readStartupSettings(UserInterface& ui) {
    if (!options_.dir.empty()) readSettings(files_.settingsPath(), settings_);
    snapshotPath_ = startupSnapshotPath(settings_, files_);

    CommandLineState state;
    state.imagePath = {settings_.diskA, settings_.diskB};
    state.snapshotPath = snapshotPath_;
    state.saveExit = settings_.saveExit;
    state = applyCommandArguments(options_.positional, std::move(state));
    for (const std::string& error : state.errors)
        ui.showError(error);
    settings_.diskA = state.imagePath[0];
    settings_.diskB = state.imagePath[1];
    snapshotFromCommandLine_ = state.snapshotPath != snapshotPath_;
    diskFromCommandLine_ = state.driveNamed;
    snapshotPath_ = state.snapshotPath;
    settings_.saveExit = state.saveExit;
}

bool HeadlessPersistence::beforeFirstFrame(Session& session) {
    SnapshotFile& snapshot = session.snapshots();
    snapshot.snapshotPath = snapshotPath_;
    // The desktop goes on after a failed start-up restore or a disk it
    // could not insert; a script that named the snapshot or the disk wants
    // to know. (The disk file dialog has told which disk failed.)
    const bool restored = snapshot.restoreAtStartup();
    if (!restored && snapshotFromCommandLine_) return false;
    if (!restored)
        for (int drive = 0; drive < 2; ++drive)
            if (diskFromCommandLine_[static_cast<size_t>(drive)] &&
                session.machine().drive(drive).format == DiskFormat::None)
                return false;
    if (options_.loadStatePath.empty()) return true;
    dialogs_.choose(absolutePath(options_.loadStatePath));
    return snapshot.loadSnapshot(true);
}

bool HeadlessPersistence::afterLastFrame(Session& session) {
    bool ok = true;
    if (!options_.saveStatePath.empty()) {
        dialogs_.choose(absolutePath(options_.saveStatePath));
        ok = session.snapshots().saveSnapshot(true);
        // The message said why; the line says what it means for the run.
        if (!ok)
            std::fprintf(stderr, "kivrel-headless: the state was not saved to %s\n",
                         options_.saveStatePath.c_str());
    }
    if (!options_.dir.empty()) {
        // The disks in the drives at exit are inserted again at the next start.
        settings_.diskA = session.disks().settingsPath(0);
        settings_.diskB = session.disks().settingsPath(1);
        if (!writeSettings(files_.settingsPath(), settings_)) {
            std::fprintf(stderr, "kivrel-headless: cannot write %s\n",
                         files_.settingsPath().c_str());
            ok = false;
        }
    }
    return ok;
}

} // namespace kivrel::headless
