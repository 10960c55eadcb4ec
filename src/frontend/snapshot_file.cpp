// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontend/snapshot_file.h"

#include <algorithm>
#include <cstdio>

#include "foundation/host_file.h"
#include "frontend/disk_files.h"
#include "frontend/user_interface.h"
#include "machine/machine.h"

namespace kivrel {

static_assert(kSnapshotBlocksSize == Machine::kStateSize);

namespace {

constexpr size_t kVersionOffset = 12;
constexpr size_t kVersionSize = 5;
constexpr size_t kFormatOffset = 17;

// The version text of a header for a message: up to its NUL within its
// five bytes, anything but printable ASCII shown as '?' (the box shows
// UTF-8 text, and a foreign file may hold any bytes there).
std::string storedVersionText(std::span<const uint8_t, kSnapshotHeaderSize> header) {
    std::string text;
    for (size_t i = kVersionOffset; i < kVersionOffset + kVersionSize && header[i] != 0; ++i)
        text += header[i] >= 0x20 && header[i] < 0x7F ? static_cast<char>(header[i]) : '?';
    return text;
}

FileDialogRequest snapshotDialog(const char* title, const std::string& statusDir) {
    FileDialogRequest request;
    request.title = title;
    request.filters = {{"Status (*.sm7)", "*.sm7"}, {"All Files (*.*)", "*.*"}};
    request.defaultExtension = "sm7";
    request.initialDirectory = statusDir;
    return request;
}

} // namespace

std::array<uint8_t, kSnapshotHeaderSize> makeSnapshotHeader() {
    std::array<uint8_t, kSnapshotHeaderSize> header{};
    for (size_t i = 0; kSnapshotMagic[i] != '\0'; ++i)
        header[i] = static_cast<uint8_t>(kSnapshotMagic[i]);
    for (size_t i = 0; kProgramVersion[i] != '\0'; ++i)
        header[kVersionOffset + i] = static_cast<uint8_t>(kProgramVersion[i]);
    header[kFormatOffset] = kSnapshotFormat;
    return header;
}

std::string snapshotHeaderProblem(std::span<const uint8_t, kSnapshotHeaderSize> header) {
    // The text at offset 0 must be the magic exactly, NUL included.
    const std::string_view magic(kSnapshotMagic);
    for (size_t i = 0; i <= magic.size(); ++i) {
        const uint8_t expected = i < magic.size() ? static_cast<uint8_t>(magic[i]) : 0;
        if (header[i] != expected) return kMessageWrongFile;
    }
    const uint8_t format = header[kFormatOffset];
    if (format > kSnapshotFormat)
        return "プログラムが古いです。Ver " + storedVersionText(header) +
               "以上のKivrelを使用してください。";
    if (format < kSnapshotFormat)
        return "ファイルが古い形式です。Ver " + storedVersionText(header) +
               "以下のKivrelを使用してください。";
    return {};
}

bool SnapshotFile::chooseFile(bool save, std::string& path) {
    if (!dialogs_) return false;
    const FileDialogRequest request =
        snapshotDialog(save ? "実行状態の保存" : "実行状態の復帰", settings_.statusDir);
    const FileDialogResult result =
        save ? dialogs_->saveFile(request) : dialogs_->openFile(request);
    if (!result.accepted || result.path.empty()) return false;
    settings_.statusDir = directoryOf(result.path);
    path = result.path;
    return true;
}

std::vector<uint8_t> SnapshotFile::snapshotBytes() const {
    const auto header = makeSnapshotHeader();
    std::vector<uint8_t> bytes(header.begin(), header.end());
    const std::vector<uint8_t> state = machine_.saveState();
    bytes.insert(bytes.end(), state.begin(), state.end());
    return bytes;
}

bool SnapshotFile::saveSnapshot(bool withDialog) {
    if (machine_.diskBusy()) {
        ui_.showError(kMessageDiskBusy);
        return false;
    }
    std::string path;
    if (withDialog) {
        if (!chooseFile(true, path)) return false;
    } else {
        path = snapshotPath;
    }
    if (path.empty()) return false;

    ReplacingFileWriter writer;
    if (!replaceableFile(path) || !writer.open(path)) {
        ui_.showError(kMessageCannotOpen);
        return false;
    }
    const std::vector<uint8_t> bytes = snapshotBytes();
    if (writer.write(bytes.data(), bytes.size()) != bytes.size() || !writer.commit()) {
        writer.discard();
        ui_.showError(kMessageCannotSave);
        return false;
    }
    // The snapshot is saved; a record that could not be written only makes
    // its disks load write-protected later.
    if (drives_) {
        const std::array<std::string, 2> paths = drives_->diskPaths();
        trustedDisks().add({paths[0], paths[1]});
    }
    return true;
}

TrustedDisks& SnapshotFile::trustedDisks() {
    trustedDisks_.setRecordFile(fixedDir_.empty() ? std::string()
                                                  : fixedDir_ + kTrustedDisksFileName);
    return trustedDisks_;
}

bool SnapshotFile::loadSnapshot(bool withDialog) {
    std::string path;
    if (withDialog) {
        if (!chooseFile(false, path)) return false;
    } else {
        path = snapshotPath;
    }
    if (path.empty()) return false;

    HostFile file;
    if (!file.open(path, HostFile::Mode::Read)) {
        ui_.showError(kMessageCannotOpen);
        return false;
    }
    // Bytes beyond a snapshot's size are never read.
    std::vector<uint8_t> bytes(kSnapshotFileSize);
    bytes.resize(file.read(bytes.data(), bytes.size()));
    return loadFrom(bytes);
}

bool SnapshotFile::loadFrom(std::span<const uint8_t> file) {
    // The header is a block like the others: it counts as read when the
    // file yields at least one byte of it, the bytes it lacks being zero.
    if (file.empty()) {
        ui_.showError(kMessageCannotRead);
        return false;
    }
    std::array<uint8_t, kSnapshotHeaderSize> header{};
    const size_t headerBytes = std::min(file.size(), kSnapshotHeaderSize);
    std::copy_n(file.begin(), headerBytes, header.begin());
    if (const std::string problem = snapshotHeaderProblem(header); !problem.empty()) {
        ui_.showError(problem);
        return false;
    }
    if (drives_) drives_->syncWrites();
    if (machine_.loadState(file.subspan(headerBytes)) != StateLoad::Loaded) {
        // The machine has been reset as the Reset command does.
        ui_.showError(kMessageIncorrectFile);
        return false;
    }
    // The disks the state names go in again with the protection it saved;
    // a disk no snapshot of ours named comes in write-protected.
    // Names are compared as the program keeps paths: absolute and canonical.
    std::array<std::string, 2> paths;
    std::array<bool, 2> protect{};
    std::array<bool, 2> foreign{};
    for (int drive = 0; drive < 2; ++drive) {
        const DriveStatus status = machine_.drive(drive);
        std::string path = status.name;
        if (const std::string recorded = trustedDisks().pathForStandIn(path); !recorded.empty())
            path = recorded;
        path = canonicalDiskPath(path);
        const size_t d = static_cast<size_t>(drive);
        foreign[d] = !path.empty() && !trustedDisks().contains(path);
        paths[d] = path;
        protect[d] = status.userProtect || foreign[d];
    }
    if (drives_) drives_->restoreDrives(paths, protect, foreign);
    return true;
}

bool SnapshotFile::saveAndExit(const std::string& autosavePath) {
    snapshotPath = autosavePath;
    if (!saveSnapshot(false)) return false;
    settings_.saveExit = true;
    return true;
}

bool SnapshotFile::restoreAtStartup() {
    if (!settings_.saveExit) {
        if (drives_) drives_->restoreDrives({settings_.diskA, settings_.diskB}, {false, false});
        return false;
    }
    const bool restored = loadSnapshot(false);
    settings_.saveExit = false;
    return restored;
}

std::string startupSnapshotPath(const Settings& settings, const ProgramFiles& files) {
    return settings.saveExit ? files.autosavePath() : std::string();
}

} // namespace kivrel
