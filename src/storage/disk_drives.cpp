// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/disk_drives.h"

#include <algorithm>
#include <cstring>

#include "foundation/bytes.h"
#include "host/machine_sinks.h"

namespace kivrel {

namespace {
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

// ---------------------------------------------------------------- drives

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
    d.image.clear();
    d.image.shrink_to_fit();
    d.trackFileOffset = 0;
    d.trackLength = 0;
}

void DiskDrives::emptyDrives() {
    for (int i = 0; i < 2; ++i) {
        clearDrive(i);
        drive(i).userProtect = 0;
    }
    ++bufferGeneration;
}

bool DiskDrives::setImagePath(int index, std::string_view path) {
    if (!validDrive(index) || path.find('\0') != std::string_view::npos) return false;
    drive(index).imagePath.assign(path);
    return true;
}

void DiskDrives::ejectDisk(int index) {
    if (!validDrive(index)) return;
    clearDrive(index);
    ++bufferGeneration;
}

DiskInsertResult DiskDrives::insertDisk(int index, DiskMedium medium, bool protect) {
    if (!validDrive(index)) return DiskInsertResult::InvalidDrive;
    const size_t size = medium.image.size();
    if (size > disk::kMaxImageSize) return DiskInsertResult::TooLarge;

    DiskType type = DiskType::Header;
    if (size == disk::kRaw70Size)
        type = DiskType::Raw70;
    else if (size == disk::kRaw80Size)
        type = DiskType::Raw80;
    std::array<uint8_t, disk::kHeaderSize> header{};
    if (type == DiskType::Header) {
        // The whole header must be there: a shorter image has no track table.
        if (size < disk::kHeaderSize) return DiskInsertResult::NoHeader;
        std::copy_n(medium.image.begin(), disk::kHeaderSize, header.begin());
        const uint8_t media = header[disk::kMediaTypeOffset];
        if (media != 0x30 && media != 0x40) return DiskInsertResult::BadMediaType;
    }

    // The disk in the drive leaves it; the new one takes its place.
    DriveState& d = drive(index);
    const uint8_t head = d.headPosition;
    clearDrive(index);
    d.diskType = type;
    d.image = std::move(medium.image);
    d.header = header;
    d.imagePath = std::move(medium.name);
    d.headPosition = head;
    d.userProtect = protect ? 1 : 0;
    d.writeProtected =
        protect || (type == DiskType::Header && (header[disk::kProtectOffset] & disk::kProtectBit));
    ++bufferGeneration;
    loadTrack(selectedDrive);
    return DiskInsertResult::Inserted;
}

bool DiskDrives::setDiskProtect(int index, bool on) {
    if (!hasDisk(index)) return false;
    DriveState& d = drive(index);
    if (d.userProtect) return false;
    if (d.diskType == DiskType::Header) {
        // Only byte 26 changes in the image; its other bits stay as they are.
        uint8_t flag = d.image[disk::kProtectOffset];
        flag = on ? static_cast<uint8_t>(flag | disk::kProtectBit)
                  : static_cast<uint8_t>(flag & ~disk::kProtectBit);
        if (!writeImageRange(index, disk::kProtectOffset, &flag, 1)) return false;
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
    const uint64_t imageSize = d.image.size();

    uint64_t start = 0;
    size_t length = 0;
    if (d.diskType != DiskType::Header) {
        std::fill_n(trackBuffer.begin(), disk::kRawTrackSize, uint8_t{0});
        d.trackLength = 0;
        if (t >= static_cast<unsigned>(trackCount(index))) return; // beyond the image
        start = static_cast<uint64_t>(t) * disk::kRawTrackSize;
        length = disk::kRawTrackSize;
    } else {
        // An empty track: sector count 0 in the first record, no image space.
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
        // Offsets beyond the image mean nothing: the track ends with the image.
        end = std::min(end, imageSize);
        if (end <= start) return;
        length = static_cast<size_t>(std::min<uint64_t>(end - start, disk::kTrackBufferSize));
    }

    d.trackFileOffset = static_cast<uint32_t>(start);
    size_t got = 0;
    if (start < imageSize) {
        got = static_cast<size_t>(std::min<uint64_t>(length, imageSize - start));
        std::copy_n(d.image.begin() + static_cast<std::ptrdiff_t>(start), got, trackBuffer.begin());
    }
    d.trackLength = static_cast<uint16_t>(got);
}

std::string DiskDrives::headerName(int index) const {
    if (!hasDisk(index) || drive(index).diskType != DiskType::Header) return {};
    const char* name = reinterpret_cast<const char*>(drive(index).header.data());
    std::string title(name, strnlen(name, disk::kDiskNameLength));
    trimTrailingBlanks(title);
    return title;
}

bool DiskDrives::writeImageRange(int index, uint64_t offset, const uint8_t* data, size_t count) {
    if (!hasDisk(index)) return false;
    if (count == 0) return true;
    std::vector<uint8_t>& image = drive(index).image;
    const uint64_t size = image.size();
    if (offset > size || count > size - offset) return false;
    if (sink_ && !sink_->writeDisk(index, offset, {data, count})) return false;
    std::copy_n(data, count, image.begin() + static_cast<std::ptrdiff_t>(offset));
    return true;
}

} // namespace kivrel
