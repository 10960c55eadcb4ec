#include "headless_persistence.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>

#include "config/command_line.h"
#include "config/settings_file.h"
#include "core/machine.h"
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

HeadlessPersistence::HeadlessPersistence(Machine& machine, const Options& options, ProgramFiles files)
    : machine_(machine), options_(options), files_(std::move(files)),
      drives_(machine.fdc), snapshot_(machine, &dialogs_, &drives_) {}

void HeadlessPersistence::readStartupSettings() {
    Settings& settings = machine_.settings;
    if (!options_.dir.empty()) readSettings(files_.settingsPath(), settings);
    snapshot_.snapshotPath = startupSnapshotPath(settings, files_);

    CommandLineState state;
    state.imagePath = {settings.diskA, settings.diskB};
    state.snapshotPath = snapshot_.snapshotPath;
    state.saveExit = settings.saveExit;
    state = applyCommandArguments(options_.positional, std::move(state));
    for (const std::string& error : state.errors) machine_.ui().showError(error);
    settings.diskA = state.imagePath[0];
    settings.diskB = state.imagePath[1];
    snapshotFromCommandLine_ = state.snapshotPath != snapshot_.snapshotPath;
    diskFromCommandLine_ = state.driveNamed;
    snapshot_.snapshotPath = state.snapshotPath;
    settings.saveExit = state.saveExit;
}

const std::string& HeadlessPersistence::imagePath(int drive) const {
    return drive == 0 ? machine_.settings.diskA : machine_.settings.diskB;
}

bool HeadlessPersistence::beforeFirstFrame() {
    DiskDrives& drives = machine_.fdc.drives();
    for (int drive = 0; drive < 2; ++drive)
        if (!drives.setImagePath(drive, imagePath(drive))) drives.setImagePath(drive, "");
    // The desktop goes on after a failed start-up restore or a disk it
    // could not insert; a script that named the snapshot or the disk wants
    // to know. (The disk file dialog has told which disk failed.)
    const bool restored = snapshot_.restoreAtStartup();
    if (!restored && snapshotFromCommandLine_) return false;
    if (!restored)
        for (int drive = 0; drive < 2; ++drive)
            if (diskFromCommandLine_[static_cast<size_t>(drive)] && !drives.hasDisk(drive))
                return false;
    if (options_.loadStatePath.empty()) return true;
    dialogs_.choose(absolutePath(options_.loadStatePath));
    return snapshot_.loadSnapshot(true);
}

bool HeadlessPersistence::afterLastFrame() {
    bool ok = true;
    if (!options_.saveStatePath.empty()) {
        dialogs_.choose(absolutePath(options_.saveStatePath));
        ok = snapshot_.saveSnapshot(true);
        // A save refused during a disk transfer shows no message.
        if (!ok) std::fprintf(stderr, "kivrel-headless: the state was not saved to %s\n",
                              options_.saveStatePath.c_str());
    }
    if (!options_.dir.empty()) {
        // The disks in the drives at exit are inserted again at the next start.
        machine_.settings.diskA = machine_.fdc.drives().drive(0).imagePath;
        machine_.settings.diskB = machine_.fdc.drives().drive(1).imagePath;
        if (!writeSettings(files_.settingsPath(), machine_.settings)) {
            std::fprintf(stderr, "kivrel-headless: cannot write %s\n",
                         files_.settingsPath().c_str());
            ok = false;
        }
    }
    return ok;
}

} // namespace kivrel::headless
