// SPDX-License-Identifier: GPL-3.0-or-later
#include "disk_image.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "foundation/bytes.h"
#include "foundation/host_file.h"

namespace kivrel::disktool {

namespace {

// The name the drive holds the image under; it names no file.
constexpr const char* kMemoryImageName = "image";

std::string hex2(unsigned value) {
    static const char digits[] = "0123456789ABCDEF";
    return {digits[(value >> 4) & 15], digits[value & 15]};
}

} // namespace

DiskImage::DiskImage() = default;

std::string refusalReason(std::span<const uint8_t> bytes) {
    const size_t size = bytes.size();
    if (size > kMaxImageSize)
        return "it is " + std::to_string(size) + " bytes; kivrel-disk reads images of at most " +
               std::to_string(kMaxImageSize);
    if (size == disk::kRaw70Size || size == disk::kRaw80Size) return {};
    if (size < disk::kHeaderSize)
        return "it is " + std::to_string(size) +
               " bytes: neither a raw image (286,720 or 327,680 bytes) nor long enough for the " +
               std::to_string(disk::kHeaderSize) + "-byte header of a header image";
    const uint8_t media = bytes[disk::kMediaTypeOffset];
    if (media != 0x30 && media != 0x40)
        return "not a raw image (286,720 or 327,680 bytes), and as a header image its media "
               "type (byte 27) is " +
               hex2(media) + ", not 30 or 40";
    return {};
}

std::string openFailureReason(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::string("cannot open it: ") + std::strerror(errno);
    if (S_ISDIR(st.st_mode)) return "it is a directory";
    return "cannot open it";
}

bool DiskImage::load(const std::string& path, std::string& error) {
    HostFile file;
    if (!file.open(path, HostFile::Mode::Read)) {
        error = openFailureReason(path);
        return false;
    }
    const uint64_t size = file.size();
    if (size > kMaxImageSize) {
        error = "it is " + std::to_string(size) + " bytes; kivrel-disk reads images of at most " +
                std::to_string(kMaxImageSize);
        return false;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (size != 0 && (!file.seek(0) || file.read(bytes.data(), bytes.size()) != bytes.size())) {
        error = "cannot read it";
        return false;
    }
    return insert(std::move(bytes), error);
}

bool DiskImage::adopt(std::vector<uint8_t> bytes, std::string& error) {
    return insert(std::move(bytes), error);
}

bool DiskImage::insert(std::vector<uint8_t> bytes, std::string& error) {
    error = refusalReason(bytes);
    if (!error.empty()) return false;
    if (drives_.insertDisk(0, {std::move(bytes), kMemoryImageName}, false) !=
        DiskInsertResult::Inserted) {
        error = "Kivrel's drives refuse it";
        return false;
    }
    return true;
}

int DiskImage::trackCount() const {
    return type() == DiskType::Header ? disk::kHeaderTracks : drives_.trackCount(0);
}

std::string DiskImage::headerName() const {
    if (type() != DiskType::Header) return {};
    const char* name = reinterpret_cast<const char*>(header().data());
    return std::string(name, strnlen(name, disk::kDiskNameLength));
}

bool DiskImage::headerProtected() const {
    return type() == DiskType::Header && (header()[disk::kProtectOffset] & disk::kProtectBit);
}

TrackView DiskImage::track(int index) {
    TrackView view;
    view.track = index;
    DriveState& d = drives_.drive(0);
    d.headPosition = static_cast<uint8_t>(index);
    drives_.loadTrack(0);
    view.hasData = d.trackLength != 0;
    view.fileOffset = d.trackFileOffset;
    view.loadedLength = d.trackLength;
    if (!view.hasData) return view;
    if (type() != DiskType::Header) {
        view.fileLength = view.loadedLength;
        view.announcedSectors = disk::kRawSectors;
        for (int r = 0; r < disk::kRawSectors; ++r) {
            SectorRecord rec;
            rec.cylinder = static_cast<uint8_t>(index);
            rec.record = static_cast<uint8_t>(r + 1);
            rec.sizeCode = 1;
            rec.sectorCount = disk::kRawSectors;
            rec.declaredLength = disk::kRawSectorSize;
            rec.dataLength = disk::kRawSectorSize;
            view.records.push_back(rec);
            view.dataOffsets.push_back(static_cast<size_t>(r) * disk::kRawSectorSize);
        }
        return view;
    }
    // The end the drive computed: the next track's start, or the disk size.
    const uint8_t* table = d.header.data() + disk::kTrackTableOffset;
    uint64_t end = getU32(d.header.data() + disk::kDiskSizeOffset);
    for (int next = index + 1; next < disk::kTrackTableEntries; ++next) {
        const uint32_t offset = getU32(table + 4 * next);
        if (offset != 0) {
            end = offset;
            break;
        }
    }
    end = std::min<uint64_t>(end, d.image.size());
    view.fileLength = end - view.fileOffset;
    view.announcedSectors = drives_.headerSectorCount();
    // The controller walks as many records as the first one announces.
    size_t offset = 0;
    for (unsigned i = 0; i < view.announcedSectors; ++i) {
        SectorRecord rec;
        if (!readSectorRecord(drives_.trackBuffer.data(), view.loadedLength, offset, rec)) break;
        view.records.push_back(rec);
        view.dataOffsets.push_back(rec.dataOffset());
        offset = rec.nextOffset();
    }
    return view;
}

std::optional<SectorPlace> DiskImage::findSector(int trackIndex, int sector) {
    if (trackIndex < 0 || trackIndex >= trackCount() || sector < 1 || sector > 255) return {};
    const TrackView view = track(trackIndex);
    for (size_t i = 0; i < view.records.size(); ++i) {
        const SectorRecord& rec = view.records[i];
        if (rec.cylinder != trackIndex || rec.record != sector) continue;
        if (rec.density != 0) return {};
        return SectorPlace{uint64_t{view.fileOffset} + view.dataOffsets[i], rec.dataLength};
    }
    return {};
}

std::vector<uint8_t> DiskImage::read(const SectorPlace& place) const {
    const std::vector<uint8_t>& image = bytes();
    if (place.fileOffset > image.size()) return {};
    const size_t length = std::min<uint64_t>(place.length, image.size() - place.fileOffset);
    const auto first = image.begin() + static_cast<std::ptrdiff_t>(place.fileOffset);
    return {first, first + static_cast<std::ptrdiff_t>(length)};
}

bool DiskImage::write(const SectorPlace& place, std::span<const uint8_t> data) {
    if (data.size() > place.length) return false;
    return drives_.writeImageRange(0, place.fileOffset, data.data(), data.size());
}

bool DiskImage::setProtect(bool on) {
    return type() == DiskType::Header && drives_.setDiskProtect(0, on);
}

} // namespace kivrel::disktool
