/*
 * Saves and restores the whole machine state as a snapshot file: a fixed-size header holding the
 * magic text, the program's version text and a format byte, followed by whatever
 * Machine::saveMachine writes. A save goes through a ReplacingFileWriter wrapped in WriterSink,
 * and it is committed only when the header and the machine state were both written. A load reads
 * the header, checks it with snapshotHeaderProblem, and then hands the rest of the stream to
 * Machine::loadMachine. After a save, the image paths of both drives are added to the trusted-disk
 * record, and after a load, drives holding images not in that record get userProtect set.
 * saveAndExit and restoreAtStartup use settings.saveExit to carry an autosave from one run to the
 * next.
 */
#include "config/snapshot_file.h"

#include <cstdio>

#include "core/host_file.h"
#include "core/machine.h"
#include "core/state_stream.h"

namespace kivrel {

namespace {

// The version text takes bytes 12 to 16 and the format byte follows at 17, so the magic and its
// NUL must end before offset 12. A five-character version leaves no NUL in the header, and
// storedVersionText allows for that by stopping after five bytes.
constexpr size_t kVersionOffset = 12;
constexpr size_t kVersionSize = 5;
constexpr size_t kFormatOffset = 17;

// The version text of a header for a message: up to its NUL within its
// five bytes, anything but printable ASCII shown as '?' (the box shows
// UTF-8 text, and a foreign file may hold any bytes there).
std::string storedVersionText(std::span<const uint8_t, kSnapshotHeaderSize> header) {
    std::string text;
    // Example: the bytes '1', '.', '2', 0 give "1.2", and a byte of 0xE3 among them shows as '?'.
    for (size_t i = kVersionOffset; i < kVersionOffset + kVersionSize && header[i] != 0; ++i)
        text += header[i] >= 0x20 && header[i] < 0x7F ? static_cast<char>(header[i]) : '?';
    return text;
}

// Adapts ReplacingFileWriter to StateSink. A write counts as done only when the writer took every
// byte, so a short write makes the save chain fail.
class WriterSink final : public StateSink {
public:
    explicit WriterSink(ReplacingFileWriter& writer) : writer_(writer) {}
    bool write(const uint8_t* data, size_t count) override { return writer_.write(data, count) == count; }

private:
    // Borrowed, not owned. In saveSnapshot the writer is a local declared before the sink, so it
    // outlives the sink.
    ReplacingFileWriter& writer_;
};

// initialDirectory comes from settings.statusDir, which chooseFile moves to the folder of the last
// accepted file.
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
    // Zero-initialised, so the magic's NUL and any bytes between the magic, the version and the
    // format byte are 0 without being written.
    std::array<uint8_t, kSnapshotHeaderSize> header{};
    for (size_t i = 0; kSnapshotMagic[i] != '\0'; ++i) header[i] = static_cast<uint8_t>(kSnapshotMagic[i]);
    for (size_t i = 0; kProgramVersion[i] != '\0'; ++i)
        header[kVersionOffset + i] = static_cast<uint8_t>(kProgramVersion[i]);
    header[kFormatOffset] = kSnapshotFormat;
    return header;
}

std::string snapshotHeaderProblem(std::span<const uint8_t, kSnapshotHeaderSize> header) {
    // The text at offset 0 must be the magic exactly, NUL included.
    const std::string_view magic(kSnapshotMagic);
    // The loop runs to i == size so that the NUL after the magic is compared too. A header holding
    // the magic followed by more text at the NUL's place is rejected as the wrong file.
    for (size_t i = 0; i <= magic.size(); ++i) {
        const uint8_t expected = i < magic.size() ? static_cast<uint8_t>(magic[i]) : 0;
        if (header[i] != expected) return kMessageWrongFile;
    }
    const uint8_t format = header[kFormatOffset];
    // A format byte above this program's means the file needs a newer program, and one below it
    // means an older program. Both messages quote the version text stored in the file. An empty
    // result means the header is accepted.
    if (format > kSnapshotFormat)
        return "プログラムが古いです。Ver " + storedVersionText(header) + "以上のKivrelを使用してください。";
    if (format < kSnapshotFormat)
        return "ファイルが古い形式です。Ver " + storedVersionText(header) + "以下のKivrelを使用してください。";
    return {};
}

bool SnapshotFile::chooseFile(bool save, std::string& path) {
    // Without a dialog service there is no path to offer. A cancelled dialog or an empty path also
    // returns false and leaves statusDir unchanged.
    if (!dialogs_) return false;
    Settings& settings = machine_.settings;
    const FileDialogRequest request =
        snapshotDialog(save ? "実行状態の保存" : "実行状態の復帰", settings.statusDir);
    const FileDialogResult result = save ? dialogs_->saveFile(request) : dialogs_->openFile(request);
    if (!result.accepted || result.path.empty()) return false;
    settings.statusDir = directoryOf(result.path);
    path = result.path;
    return true;
}

bool SnapshotFile::saveSnapshot(bool withDialog) {
    // No save while a drive transfer is running. drives_ may be null, and then this check is
    // skipped.
    if (drives_ && drives_->transferActive()) return false;
    std::string path;
    if (withDialog) {
        if (!chooseFile(true, path)) return false;
    } else {
        path = snapshotPath;
    }
    // An empty snapshotPath on the no-dialog path fails silently, with no message.
    if (path.empty()) return false;

    ReplacingFileWriter writer;
    if (!replaceableFile(path) || !writer.open(path)) {
        machine_.ui().showError(kMessageCannotOpen);
        return false;
    }
    const auto header = makeSnapshotHeader();
    WriterSink sink(writer);
    // The order is header, then machine state, then commit. A failure at any step discards the
    // writer, so nothing is committed.
    if (!writeBlock(sink, header) || !machine_.saveMachine(sink) || !writer.commit()) {
        writer.discard();
        machine_.ui().showError(kMessageCannotSave);
        return false;
    }
    // The snapshot is saved; a record that could not be written only makes
    // its disks load write-protected later.
    std::vector<std::string> imagePaths;
    // Both drives are passed, whatever they hold, so that a later load of this snapshot leaves
    // these images writable.
    for (int drive = 0; drive < 2; ++drive)
        imagePaths.push_back(machine_.fdc.drives().drive(drive).imagePath);
    trustedDisks().add(imagePaths);
    return true;
}

TrustedDisks& SnapshotFile::trustedDisks() {
    // The record file is set again on each access, so a programDir filled in later is picked up.
    // An empty programDir gives an empty file name.
    trustedDisks_.setRecordFile(
        machine_.programDir.empty() ? std::string() : machine_.programDir + kTrustedDisksFileName);
    return trustedDisks_;
}

void SnapshotFile::protectForeignDisks() {
    DiskDrives& drives = machine_.fdc.drives();
    for (int drive = 0; drive < 2; ++drive) {
        DriveState& d = drives.drive(drive);
        // Empty drives are skipped. Trusted drives keep whatever protection they already had,
        // because userProtect is only ever set here, never cleared.
        if (!d.imagePath.empty() && !trustedDisks().contains(d.imagePath)) d.userProtect = 1;
    }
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
    // A file that cannot be opened shows the open message and returns false. A cancelled dialog
    // returns false silently.
    if (!file.open(path, HostFile::Mode::Read)) {
        machine_.ui().showError(kMessageCannotOpen);
        return false;
    }
    FileStateSource source(file);
    return loadFrom(source);
}

bool SnapshotFile::loadFrom(StateSource& source) {
    std::array<uint8_t, kSnapshotHeaderSize> header{};
    // Too short a stream for the header is a read error, reported before the header is checked.
    if (!readBlock(source, header)) {
        machine_.ui().showError(kMessageCannotRead);
        return false;
    }
    if (const std::string problem = snapshotHeaderProblem(header); !problem.empty()) {
        machine_.ui().showError(problem);
        return false;
    }
    // loadMachine writes into memory and devices as it reads, so a failure partway leaves a mixed
    // state. resetCommand brings the machine back to a reset one.
    if (!machine_.loadMachine(source)) {
        machine_.ui().showError(kMessageIncorrectFile);
        machine_.resetCommand();
        return false;
    }
    // Foreign images are marked before restoreDrives runs, and the picture is redrawn last, once
    // all state is in place.
    protectForeignDisks();
    if (drives_) drives_->restoreDrives(true);
    machine_.afterSnapshotLoad();
    return true;
}

bool SnapshotFile::saveAndExit(const std::string& autosavePath) {
    // snapshotPath keeps the autosave path even when the save fails. saveExit is set only after a
    // successful save.
    snapshotPath = autosavePath;
    if (!saveSnapshot(false)) return false;
    machine_.settings.saveExit = true;
    return true;
}

bool SnapshotFile::restoreAtStartup() {
    Settings& settings = machine_.settings;
    // With no pending autosave, the drives are restored with false, and nothing is loaded.
    if (!settings.saveExit) {
        if (drives_) drives_->restoreDrives(false);
        return false;
    }
    const bool restored = loadSnapshot(false);
    // The flag is cleared whether the load worked or not, so one autosave is consumed by one
    // start.
    settings.saveExit = false;
    return restored;
}

std::string startupSnapshotPath(const Settings& settings, const ProgramFiles& files) {
    // Gives the autosave path only while saveExit is set. Otherwise it gives an empty path, for
    // which loadSnapshot(false) returns false.
    return settings.saveExit ? files.autosavePath() : std::string();
}

} // namespace kivrel
