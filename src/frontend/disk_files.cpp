// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontend/disk_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "foundation/host_file.h"
#include "frontend/disk_file_dialog.h"
#include "frontend/program_files.h"
#include "frontend/user_interface.h"
#include "host/host_clock.h"

namespace kivrel {

namespace {

bool isPathSeparator(char c) {
#ifdef _WIN32
    return c == '/' || c == '\\';
#else
    return c == '/';
#endif
}

std::string_view fileNamePart(std::string_view path) {
    size_t i = path.size();
    while (i > 0 && !isPathSeparator(path[i - 1]))
        --i;
    return path.substr(i);
}

char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool endsWithIgnoringCase(std::string_view text, std::string_view suffix) {
    if (text.size() < suffix.size()) return false;
    text = text.substr(text.size() - suffix.size());
    for (size_t i = 0; i < suffix.size(); ++i)
        if (asciiLower(text[i]) != suffix[i]) return false;
    return true;
}

ArchiveKind archiveKindOf(std::string_view path) {
    const std::string_view name = fileNamePart(path);
    if (endsWithIgnoringCase(name, ".zip")) return ArchiveKind::Zip;
    if (endsWithIgnoringCase(name, ".lzh")) return ArchiveKind::Lzh;
    return ArchiveKind::PlainFile;
}

void trimTrailingBlanks(std::string& s) {
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
}

} // namespace

std::string insertProblemText(InsertProblem problem) {
    switch (problem) {
    case InsertProblem::None: return {};
    case InsertProblem::NotFound: return "ファイルが見つかりません。";
    case InsertProblem::Folder: return "ファイルではなくフォルダーです。";
    case InsertProblem::Unreadable: return "ファイルを読み込めません。";
    case InsertProblem::Empty: return "空のファイルです。";
    case InsertProblem::TooLarge: return "ディスクイメージとしては大きすぎます。";
    case InsertProblem::NoHeader:
        return "ディスクイメージではありません (286,720 / 327,680 バイトのベタイメージでも、"
               "D88 形式のヘッダーのあるイメージでもありません)。";
    case InsertProblem::BadMediaType:
        return "ディスクイメージではありません (D88 形式のヘッダーのメディア種別が "
               "1D/1DD ではありません)。";
    case InsertProblem::ArchiveUnusable:
        return "アーカイブを読めないか、アーカイブにファイルが入っていません。";
    }
    return {};
}

std::string badFileMessage(const std::string& path, InsertProblem problem) {
    std::string text = kBadFileMessage;
    text += "\n";
    text += path;
    if (problem != InsertProblem::None) text += ": " + insertProblemText(problem);
    return text;
}

void recordInHistory(Settings& settings, const std::string& path, const std::string& title) {
    auto& paths = settings.lastDisk;
    auto& titles = settings.lastDiskTitle;
    const auto found = std::find(paths.begin(), paths.end(), path);
    // The entries above the one found (or all but the last) move down one.
    const size_t end = found != paths.end() ? static_cast<size_t>(found - paths.begin())
                                            : static_cast<size_t>(Settings::kHistorySize - 1);
    for (size_t k = end; k > 0; --k) {
        paths[k] = std::move(paths[k - 1]);
        titles[k] = std::move(titles[k - 1]);
    }
    paths[0] = path;
    titles[0] = title;
}

bool isSnapshotFile(std::string_view path) {
    return endsWithIgnoringCase(path, ".sm7");
}

std::string canonicalDiskPath(const std::string& path) {
    if (path.empty()) return path;
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    if (ec) return path;
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(absolute, ec);
    return ec ? absolute.lexically_normal().string() : canonical.string();
}

std::string stateNameOf(const std::string& path) {
    if (path.size() <= Machine::kStateDiskNameCapacity) return path;
    uint64_t hash = 0xCBF29CE484222325ull;
    for (unsigned char c : path) {
        hash ^= c;
        hash *= 0x100000001B3ull;
    }
    static const char digits[] = "0123456789abcdef";
    std::string name = "@";
    for (int shift = 60; shift >= 0; shift -= 4)
        name += digits[(hash >> shift) & 15];
    return name;
}

DiskFiles::DiskFiles(Settings& settings, const Services& services)
    : settings_(settings), services_(services) {}

DiskFiles::~DiskFiles() {
    // The clock may be gone already (its owner is destroyed first).
    services_.clock = nullptr;
    syncWrites();
}

// ---------------------------------------------------------------- insertion

InsertProblem DiskFiles::readImage(const std::string& path, ArchiveKind kind,
                                   std::vector<uint8_t>& image, bool& readOnly) const {
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    // A name the system cannot even look up (a part too long) names nothing.
    if (status.type() == std::filesystem::file_type::not_found ||
        (ec && ec != std::errc::permission_denied))
        return InsertProblem::NotFound;
    if (status.type() == std::filesystem::file_type::directory) return InsertProblem::Folder;
    readOnly = false;
    if (kind != ArchiveKind::PlainFile) {
        if (!services_.archives) return InsertProblem::ArchiveUnusable;
        // A member larger than any disk image is refused as too large.
        std::vector<uint8_t> member;
        if (!services_.archives->extractFirstMember(path, kind, kMaxArchiveMember, member)) {
            std::vector<uint8_t> large;
            return services_.archives->extractFirstMember(path, kind, Machine::kMaxDiskImage, large)
                       ? InsertProblem::TooLarge
                       : InsertProblem::ArchiveUnusable;
        }
        if (member.size() > kMaxArchiveMember) return InsertProblem::TooLarge;
        if (member.empty()) return InsertProblem::Empty;
        image = std::move(member);
        return InsertProblem::None;
    }
    HostFile file;
    if (!file.open(path, HostFile::Mode::ReadWrite)) {
        if (!file.open(path, HostFile::Mode::Read)) return InsertProblem::Unreadable;
        readOnly = true;
    }
    const uint64_t size = file.size();
    if (size > Machine::kMaxDiskImage) return InsertProblem::TooLarge;
    if (size == 0) return InsertProblem::Empty;
    image.resize(static_cast<size_t>(size));
    if (!file.seek(0) || file.read(image.data(), image.size()) != image.size())
        return InsertProblem::Unreadable;
    return InsertProblem::None;
}

bool DiskFiles::insert(int drive, const std::string& given, bool protect, bool untrusted) {
    lastProblem_ = InsertProblem::Unreadable;
    if (!machine_ || (drive != 0 && drive != 1)) return false;
    if (given.empty()) {
        eject(drive);
        lastProblem_ = InsertProblem::None;
        return true;
    }
    if (given.find('\0') != std::string::npos) return false;
    const std::string path = canonicalDiskPath(given);
    const ArchiveKind kind = archiveKindOf(path);
    std::vector<uint8_t> image;
    bool readOnly = false;
    lastProblem_ = readImage(path, kind, image, readOnly);
    if (lastProblem_ != InsertProblem::None) return false;
    // The machine's writes could not go back into an archive.
    if (kind != ArchiveKind::PlainFile) readOnly = true;
    // A disk that may be written is locked while it is in the drive; one
    // another program holds is not written by this one.
    std::shared_ptr<FileLock> lock;
    bool locked = false;
    DriveFile& before = drives_[static_cast<size_t>(drive)];
    if (before.lock && before.path == path) {
        // The same image again (a state was loaded): its lock stays.
        lock = before.lock;
    } else if (kind == ArchiveKind::PlainFile && !readOnly && !protect) {
        lock = std::make_shared<FileLock>();
        if (!lock->acquire(path, LockWait::No)) {
            locked = errno == EWOULDBLOCK;
            lock.reset();
        }
    }
    // The disk leaving the drive is synced before the new one comes in.
    syncDrive(drive);
    switch (machine_->insertDisk(drive, std::move(image), stateNameOf(path),
                                 protect || readOnly || locked)) {
    case DiskInsert::Inserted: break;
    case DiskInsert::TooLarge: lastProblem_ = InsertProblem::TooLarge; return false;
    case DiskInsert::NoHeader: lastProblem_ = InsertProblem::NoHeader; return false;
    case DiskInsert::BadMediaType: lastProblem_ = InsertProblem::BadMediaType; return false;
    case DiskInsert::InvalidDrive: lastProblem_ = InsertProblem::Unreadable; return false;
    }
    if (locked && services_.ui) services_.ui->showError(kDiskLockedMessage);
    DriveFile& d = drives_[static_cast<size_t>(drive)];
    d = DriveFile{};
    d.path = path;
    d.archiveKind = kind;
    d.untrusted = untrusted;
    d.lock = std::move(lock);
    return true;
}

void DiskFiles::eject(int drive) {
    if (!machine_ || (drive != 0 && drive != 1)) return;
    syncDrive(drive);
    machine_->ejectDisk(drive);
    drives_[static_cast<size_t>(drive)] = DriveFile{};
}

void DiskFiles::toggleProtect(int drive) {
    if (!machine_) return;
    const DriveStatus status = machine_->drive(drive);
    if (status.format == DiskFormat::None) return;
    // Refused for a disk the user opened read-only or whose file is.
    machine_->setDiskProtect(drive, !status.writeProtected);
}

void DiskFiles::restoreDrives(const std::array<std::string, 2>& paths,
                              const std::array<bool, 2>& protect,
                              const std::array<bool, 2>& untrusted) {
    for (int drive = 0; drive < 2; ++drive) {
        const std::string& path = paths[static_cast<size_t>(drive)];
        if (path.empty()) {
            eject(drive);
            continue;
        }
        if (insert(drive, path, protect[static_cast<size_t>(drive)],
                   untrusted[static_cast<size_t>(drive)]))
            continue;
        eject(drive);
        if (!services_.dialog) continue;
        DiskFileRequest request;
        request.drive = drive;
        request.proposedName = std::string(fileNamePart(path));
        request.startDirectory = settings_.startDir;
        request.filterIndex = settings_.filerIndex;
        DiskFileChoice choice;
        if (!services_.dialog->chooseDiskFile(request, choice)) continue;
        settings_.filerIndex = choice.filterIndex;
        settings_.startDir = directoryOf(choice.path);
        if (!insert(drive, choice.path, choice.readOnly) && services_.ui)
            services_.ui->showError(badFileMessage(choice.path, lastProblem_));
    }
}

std::string DiskFiles::diskTitle(int drive) const {
    if (!machine_) return "<No Name>";
    const DriveStatus status = machine_->drive(drive);
    if (status.format == DiskFormat::None) return "<No Name>";
    std::string title = status.headerName;
    if (title.empty()) {
        title.assign(fileNamePart(drives_[static_cast<size_t>(drive & 1)].path));
        trimTrailingBlanks(title);
        const size_t dot = title.rfind('.');
        if (dot != std::string::npos && dot > 0) title.resize(dot);
        trimTrailingBlanks(title);
    }
    if (title.empty()) title = "<No Name>";
    return title;
}

std::string DiskFiles::path(int drive) const {
    if (!machine_ || machine_->drive(drive).format == DiskFormat::None) return {};
    return drives_[static_cast<size_t>(drive & 1)].path;
}

// ---------------------------------------------------------------- writes

bool DiskFiles::writeDisk(int drive, uint64_t offset, std::span<const uint8_t> data) {
    if (drive != 0 && drive != 1) return false;
    DriveFile& d = drives_[static_cast<size_t>(drive)];
    // A disk not read from a file changes only in the machine's copy; one
    // out of an archive is write-protected and never written.
    if (d.path.empty()) return true;
    if (d.archiveKind != ArchiveKind::PlainFile) return false;
    if (data.empty()) return true;
    HostFile file;
    if (!file.open(d.path, HostFile::Mode::ReadWrite)) return false;
    const uint64_t size = file.size();
    bool ok = offset <= size && data.size() <= size - offset && file.seek(offset) &&
              file.write(data.data(), data.size()) == data.size();
    if (ok) {
        d.pending = true;
        if (syncIsDue(drive)) {
            // A sync that fails loses the data as surely as a failed write.
            ok = file.sync();
            noteSynced(drive);
        }
    }
    ok = file.flush() && ok;
    return ok;
}

bool DiskFiles::syncIsDue(int drive) const {
    const DriveFile& d = drives_[static_cast<size_t>(drive)];
    if (!services_.clock || !d.syncedBefore) return true;
    return services_.clock->tickMilliseconds() - d.lastSyncMilliseconds >= 1000u;
}

void DiskFiles::noteSynced(int drive) {
    DriveFile& d = drives_[static_cast<size_t>(drive)];
    d.pending = false;
    d.syncedBefore = true;
    if (services_.clock) d.lastSyncMilliseconds = services_.clock->tickMilliseconds();
}

void DiskFiles::syncDrive(int drive) {
    DriveFile& d = drives_[static_cast<size_t>(drive)];
    if (!d.pending) return;
    if (!d.path.empty()) {
        HostFile file;
        if (file.open(d.path, HostFile::Mode::ReadWrite) || file.open(d.path, HostFile::Mode::Read))
            file.sync();
    }
    // A file that has gone cannot be synced any more; it is not tried again.
    noteSynced(drive);
}

void DiskFiles::syncDueWrites() {
    for (int drive = 0; drive < 2; ++drive)
        if (drives_[static_cast<size_t>(drive)].pending && syncIsDue(drive)) syncDrive(drive);
}

void DiskFiles::syncWrites() {
    for (int drive = 0; drive < 2; ++drive)
        syncDrive(drive);
}

} // namespace kivrel
