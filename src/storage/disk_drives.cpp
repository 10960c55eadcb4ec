#include "storage/disk_drives.h"

#include <algorithm>
#include <cstring>

#include "foundation/bytes.h"
#include "foundation/settings.h"
#include "host/disk_file_dialog.h"
#include "host/user_interface.h"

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

std::string_view directoryPart(std::string_view path) {
    return path.substr(0, path.size() - fileNamePart(path).size());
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
    std::string_view name = fileNamePart(path);
    if (endsWithIgnoringCase(name, ".zip")) return ArchiveKind::Zip;
    if (endsWithIgnoringCase(name, ".lzh")) return ArchiveKind::Lzh;
    return ArchiveKind::PlainFile;
}

void trimTrailingBlanks(std::string& s) {
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
}

} // namespace

bool readSectorRecord(const uint8_t* buffer, size_t limit, size_t offset, SectorRecord& out) {
    if (offset > limit || limit - offset < SectorRecord::kHeaderSize) return false;
    const uint8_t* p = buffer + offset;
    out.offset = offset;
    out.cylinder = p[SectorRecord::kCylinder];
    out.head = p[SectorRecord::kHead];
    out.record = p[SectorRecord::kRecord];
    out.sizeCode = p[SectorRecord::kSizeCode];
    out.sectorCount = getU16(p + SectorRecord::kSectorCount);
    out.density = p[SectorRecord::kDensity];
    out.deleted = p[SectorRecord::kDeleted];
    out.status = p[SectorRecord::kStatus];
    out.gap4a = p[SectorRecord::kGap4a];
    out.gap1 = p[SectorRecord::kGap1];
    out.gap2 = p[SectorRecord::kGap2];
    out.gap3 = p[SectorRecord::kGap3];
    out.declaredLength = getU16(p + SectorRecord::kDataLength);
    out.dataLength = std::min<size_t>(out.declaredLength, limit - out.dataOffset());
    return true;
}

// ---------------------------------------------------------------- ImageFile

bool ImageFile::open(DriveState& drive, Mode mode) {
    close();
    if (drive.memImage) {
        memory_ = &*drive.memImage;
        memPos_ = 0;
        open_ = true;
        return true;
    }
    writable_ = mode == Mode::ReadWrite;
    open_ =
        file_.open(drive.imagePath, writable_ ? HostFile::Mode::ReadWrite : HostFile::Mode::Read);
    return open_;
}

bool ImageFile::seek(uint64_t offset) {
    if (!open_) return false;
    if (memory_) {
        memPos_ = offset;
        return true;
    }
    return file_.seek(offset);
}

size_t ImageFile::read(uint8_t* data, size_t count) {
    if (!open_) return 0;
    if (memory_) {
        if (memPos_ >= memory_->size()) return 0;
        const size_t n = std::min<uint64_t>(count, memory_->size() - memPos_);
        std::memcpy(data, memory_->data() + memPos_, n);
        memPos_ += n;
        return n;
    }
    return file_.read(data, count);
}

size_t ImageFile::write(const uint8_t* data, size_t count) {
    if (!open_) return 0;
    if (memory_) {
        if (memPos_ >= memory_->size()) return 0;
        const size_t n = std::min<uint64_t>(count, memory_->size() - memPos_);
        std::memcpy(memory_->data() + memPos_, data, n);
        memPos_ += n;
        return n;
    }
    return file_.write(data, count);
}

uint64_t ImageFile::size() {
    if (!open_) return 0;
    if (memory_) return memory_->size();
    return file_.size();
}

bool ImageFile::sync() {
    if (!open_) return false;
    return memory_ || file_.sync();
}

bool ImageFile::close() {
    bool ok = true;
    if (open_ && !memory_ && writable_) ok = file_.flush();
    file_.close();
    memory_ = nullptr;
    open_ = false;
    writable_ = false;
    return ok;
}

// ---------------------------------------------------------------- drives

DiskDrives::~DiskDrives() {
    // The clock may be gone already (its owner is destroyed first).
    clock_ = nullptr;
    syncWrites();
}

int DiskDrives::trackCount(int index) const {
    if (!validDrive(index)) return 0;
    switch (drive(index).diskType) {
    case DiskType::Raw70: return 70;
    case DiskType::Raw80:
    case DiskType::Header: return 80;
    case DiskType::None: break;
    }
    return 0;
}

uint16_t DiskDrives::headerSectorCount() const {
    return getU16(trackBuffer.data() + SectorRecord::kSectorCount);
}

void DiskDrives::clearDrive(int index) {
    DriveState& d = drive(index);
    d.diskType = DiskType::None;
    d.writeProtected = false;
    d.imagePath.clear();
    d.memImage.reset();
    d.archiveKind = ArchiveKind::PlainFile;
    d.imageSize = 0;
    d.trackFileOffset = 0;
    d.trackLength = 0;
}

void DiskDrives::emptyDrives() {
    syncWrites();
    for (int i = 0; i < 2; ++i) {
        clearDrive(i);
        drive(i).userProtect = 0;
    }
    ++bufferGeneration;
}

bool DiskDrives::setImagePath(int index, std::string_view path) {
    if (!validDrive(index) || path.size() > disk::kImagePathCapacity ||
        path.find('\0') != std::string_view::npos)
        return false;
    if (drive(index).imagePath != path) syncDrive(index);
    drive(index).imagePath.assign(path);
    return true;
}

void DiskDrives::ejectDisk(int index) {
    if (!validDrive(index)) return;
    syncDrive(index);
    clearDrive(index);
    ++bufferGeneration;
}

bool DiskDrives::extractArchive(DriveState& d, ArchiveKind kind) const {
    if (!w_.archives) return false;
    std::vector<uint8_t> member;
    if (!w_.archives->extractFirstMember(d.imagePath, kind, disk::kMaxArchiveMember, member) ||
        member.size() > disk::kMaxArchiveMember)
        return false;
    d.memImage = std::move(member);
    d.archiveKind = kind;
    return true;
}

bool DiskDrives::readHeader(DriveState& d) {
    ImageFile file;
    if (!file.open(d, ImageFile::Mode::Read)) return false;
    std::array<uint8_t, disk::kHeaderSize> header{};
    // The whole header must be there: a shorter file has no track table.
    const bool complete = file.seek(0) && file.read(header.data(), header.size()) == header.size();
    file.close();
    if (!complete) return false;
    const uint8_t media = header[disk::kMediaTypeOffset];
    if (media != 0x30 && media != 0x40) return false;
    d.header = header;
    return true;
}

bool DiskDrives::insertDisk(int index, std::string_view path, bool protect) {
    if (!validDrive(index)) return false;
    if (path.empty()) {
        ejectDisk(index);
        return true;
    }
    // A path that does not fit the image path would name another file once
    // cut; it is refused before the drive changes.
    if (path.size() > disk::kImagePathCapacity || path.find('\0') != std::string_view::npos)
        return false;

    // The new disk is examined on its own first (archive extracted, file
    // opened, header read), so that one that cannot be inserted leaves the
    // drive with the disk it had.
    DriveState next;
    next.imagePath.assign(path);
    next.headPosition = drive(index).headPosition;
    const ArchiveKind kind = archiveKindOf(next.imagePath);
    if (kind != ArchiveKind::PlainFile && !extractArchive(next, kind)) return false;
    ImageFile file;
    if (!file.open(next, ImageFile::Mode::ReadWrite)) {
        if (!file.open(next, ImageFile::Mode::Read)) return false;
        protect = true;
    }
    const uint64_t size = file.size();
    file.close();

    DiskType type = DiskType::Header;
    if (size == disk::kRaw70Size)
        type = DiskType::Raw70;
    else if (size == disk::kRaw80Size)
        type = DiskType::Raw80;
    if (type == DiskType::Header && !readHeader(next)) return false;
    next.diskType = type;
    next.imageSize = size;
    next.userProtect = protect ? 1 : 0;
    next.writeProtected = protect || (type == DiskType::Header &&
                                      (next.header[disk::kProtectOffset] & disk::kProtectBit));

    // The disk in the drive leaves it; the new one takes its place.
    syncDrive(index);
    drive(index) = std::move(next);
    ++bufferGeneration;
    loadTrack(selectedDrive);
    return true;
}

bool DiskDrives::setDiskProtect(int index, bool on) {
    if (!hasDisk(index)) return false;
    DriveState& d = drive(index);
    if (d.userProtect) return false;
    if (d.diskType == DiskType::Header) {
        // Only byte 26 changes in the file; its other bits stay as they are.
        ImageFile file;
        if (!file.open(d, ImageFile::Mode::ReadWrite)) return false;
        uint8_t flag = 0;
        bool ok = file.size() >= disk::kHeaderSize && file.seek(disk::kProtectOffset) &&
                  file.read(&flag, 1) == 1;
        if (ok) {
            flag = on ? static_cast<uint8_t>(flag | disk::kProtectBit)
                      : static_cast<uint8_t>(flag & ~disk::kProtectBit);
            ok = file.seek(disk::kProtectOffset) && file.write(&flag, 1) == 1;
        }
        ok = file.close() && ok;
        if (!ok) return false;
        d.header[disk::kProtectOffset] = flag;
    }
    d.writeProtected = on;
    return true;
}

void DiskDrives::loadTrack(int index) {
    if (!hasDisk(index)) return;
    DriveState& d = drive(index);
    ++bufferGeneration;
    rotationCounter = 0;
    trackBufferStale = false;
    const unsigned t = d.headPosition;

    uint64_t start = 0;
    size_t length = 0;
    if (d.diskType != DiskType::Header) {
        std::fill_n(trackBuffer.begin(), disk::kRawTrackSize, uint8_t{0});
        d.trackLength = 0;
        if (t >= static_cast<unsigned>(trackCount(index))) return; // beyond the image
        start = static_cast<uint64_t>(t) * disk::kRawTrackSize;
        length = disk::kRawTrackSize;
    } else {
        // An empty track: sector count 0 in the first record, no file space.
        trackBuffer.fill(0);
        d.trackLength = 0;
        d.trackFileOffset = 0;
        if (t >= static_cast<unsigned>(disk::kHeaderTracks)) return;
        const uint8_t* table = d.header.data() + disk::kTrackTableOffset;
        start = getU32(table + 4 * t);
        if (start == 0) return;
        uint64_t end = getU32(d.header.data() + disk::kDiskSizeOffset);
        for (int next = static_cast<int>(t) + 1; next < disk::kTrackTableEntries; ++next) {
            const uint32_t offset = getU32(table + 4 * next);
            if (offset != 0) {
                end = offset;
                break;
            }
        }
        // Offsets beyond the file mean nothing: the track ends with the file.
        end = std::min(end, d.imageSize);
        if (end <= start) return;
        length = static_cast<size_t>(std::min<uint64_t>(end - start, disk::kTrackBufferSize));
    }

    d.trackFileOffset = static_cast<uint32_t>(start);
    ImageFile file;
    if (!file.open(d, ImageFile::Mode::Read)) return;
    size_t got = 0;
    if (file.seek(start)) got = file.read(trackBuffer.data(), length);
    file.close();
    d.trackLength = static_cast<uint16_t>(got);
}

std::string DiskDrives::diskTitle(int index) const {
    if (!hasDisk(index)) return "<No Name>";
    const DriveState& d = drive(index);
    std::string title;
    if (d.diskType == DiskType::Header) {
        const char* name = reinterpret_cast<const char*>(d.header.data());
        title.assign(name, strnlen(name, disk::kDiskNameLength));
        trimTrailingBlanks(title);
    }
    if (title.empty()) {
        title.assign(fileNamePart(d.imagePath));
        trimTrailingBlanks(title);
        const size_t dot = title.rfind('.');
        if (dot != std::string::npos && dot > 0) title.resize(dot);
        trimTrailingBlanks(title);
    }
    if (title.empty()) title = "<No Name>";
    return title;
}

void DiskDrives::restoreDrives(bool useSavedProtect) {
    for (int index = 0; index < 2; ++index) {
        const std::string path = drive(index).imagePath;
        if (path.empty()) {
            ejectDisk(index);
            continue;
        }
        const bool protect = useSavedProtect && drive(index).userProtect != 0;
        if (insertDisk(index, path, protect)) continue;
        ejectDisk(index);
        if (!w_.dialog) continue;
        DiskFileRequest request;
        request.drive = index;
        request.proposedName = std::string(fileNamePart(path));
        request.startDirectory = w_.settings.startDir;
        request.filterIndex = w_.settings.filerIndex;
        DiskFileChoice choice;
        if (!w_.dialog->chooseDiskFile(request, choice)) continue;
        w_.settings.filerIndex = choice.filterIndex;
        w_.settings.startDir = std::string(directoryPart(choice.path));
        if (!insertDisk(index, choice.path, choice.readOnly) && w_.ui)
            w_.ui->showError(disk::kBadFileMessage);
    }
}

bool DiskDrives::writeImageRange(int index, uint64_t offset, const uint8_t* data, size_t count) {
    if (!hasDisk(index)) return false;
    if (count == 0) return true;
    ImageFile file;
    if (!file.open(drive(index), ImageFile::Mode::ReadWrite)) return false;
    const uint64_t size = file.size();
    bool ok = offset <= size && count <= size - offset && file.seek(offset) &&
              file.write(data, count) == count;
    if (ok && !drive(index).memImage) {
        sync_[static_cast<size_t>(index)].pending = true;
        if (syncIsDue(index)) {
            // A sync that fails loses the data as surely as a failed write.
            ok = file.sync();
            noteSynced(index);
        }
    }
    ok = file.close() && ok;
    return ok;
}

bool DiskDrives::syncIsDue(int index) const {
    const ImageSync& s = sync_[static_cast<size_t>(index)];
    if (!clock_ || !s.syncedBefore) return true;
    return clock_->tickMilliseconds() - s.lastSyncMilliseconds >= 1000u;
}

void DiskDrives::noteSynced(int index) {
    ImageSync& s = sync_[static_cast<size_t>(index)];
    s.pending = false;
    s.syncedBefore = true;
    if (clock_) s.lastSyncMilliseconds = clock_->tickMilliseconds();
}

void DiskDrives::syncDrive(int index) {
    if (!sync_[static_cast<size_t>(index)].pending) return;
    DriveState& d = drive(index);
    if (!d.memImage && !d.imagePath.empty()) {
        ImageFile file;
        if (file.open(d, ImageFile::Mode::ReadWrite) || file.open(d, ImageFile::Mode::Read)) {
            file.sync();
            file.close();
        }
    }
    // A file that has gone cannot be synced any more; it is not tried again.
    noteSynced(index);
}

void DiskDrives::syncDueWrites() {
    for (int index = 0; index < 2; ++index)
        if (sync_[static_cast<size_t>(index)].pending && syncIsDue(index)) syncDrive(index);
}

void DiskDrives::syncWrites() {
    for (int index = 0; index < 2; ++index)
        syncDrive(index);
}

} // namespace kivrel
