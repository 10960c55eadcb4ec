// SPDX-License-Identifier: GPL-3.0-or-later
// The two floppy drives, A (0) and B (1), and the disk images they hold.
//
// Image formats, told apart by the file size alone:
//   286,720 bytes  raw image, 70 tracks x 16 sectors x 256 bytes, one side
//   327,680 bytes  raw image, 80 tracks x 16 sectors x 256 bytes, one side
//   other sizes    header image in the D88 layout:
//                    0  17  disk name (NUL-terminated)
//                   26   1  protect flag, bit 4 set = write-protected
//                   27   1  media type, 0x30 or 0x40 (anything else is refused)
//                   28   4  disk size (end of the last track)
//                   32 656  164 track offsets; entries 0-83 are used, by cylinder;
//                           0 = no track
//                 and every track is a run of sector records (a 16-byte
//                 header, see SectorRecord, followed by the sector's data).
//
// A disk is an image held in memory, handed over by the host (which reads
// it from a file, an archive or anywhere else) together with a name: the
// host's path, which the floppy controller's state block keeps so that a
// restored snapshot can name the disks to insert again. Every write goes
// first to the host's DiskSink (machine_sinks.h) and only then, when the
// host stored it, into the image in memory; without a sink writes stay in
// memory.
//
// TrackBuffer holds the selected drive's current track: for raw images its
// 16 sectors in the first 4096 bytes, for header images the track's sector
// records as they stand in the file (cut to the buffer's 14,336 bytes).
// Every offset and length read from a header image is checked against the
// file and the buffer: a hostile image gives an empty or short track.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kivrel {

class DiskSink;

namespace disk {
constexpr uint64_t kRaw70Size = 286720;
constexpr uint64_t kRaw80Size = 327680;
constexpr size_t kHeaderSize = 688;
constexpr size_t kProtectOffset = 26;
constexpr uint8_t kProtectBit = 0x10;
constexpr size_t kMediaTypeOffset = 27;
constexpr size_t kDiskSizeOffset = 28;
constexpr size_t kTrackTableOffset = 32;
constexpr int kTrackTableEntries = 164;
constexpr int kHeaderTracks = 84; // track entries a drive can reach
constexpr size_t kDiskNameLength = 17;
constexpr size_t kTrackBufferSize = 14336;
constexpr size_t kRawTrackSize = 4096;
constexpr size_t kRawSectorSize = 256;
constexpr int kRawSectors = 16;
constexpr size_t kImagePathCapacity = 128; // bytes of a path the state block holds
constexpr size_t kMaxArchiveMember = 500000;
// The largest image a drive takes: far beyond any disk of the machine.
constexpr size_t kMaxImageSize = 4u << 20;
} // namespace disk

enum class DiskType : uint8_t { None = 0, Raw70 = 1, Raw80 = 2, Header = 3 };

// The 16-byte header of a sector record in a header image, decoded.
struct SectorRecord {
    static constexpr size_t kHeaderSize = 16;
    // Field offsets inside the record header.
    static constexpr size_t kCylinder = 0, kHead = 1, kRecord = 2, kSizeCode = 3, kSectorCount = 4,
                            kDensity = 6, kDeleted = 7, kStatus = 8, kGap4a = 9, kGap1 = 10,
                            kGap2 = 11, kGap3 = 12, kDataLength = 14;
    static constexpr uint8_t kIdCrcError = 0xA0;
    static constexpr uint8_t kDataCrcError = 0xB0;

    size_t offset = 0; // of the record header inside the buffer
    uint8_t cylinder = 0, head = 0, record = 0, sizeCode = 0;
    uint16_t sectorCount = 0;
    uint8_t density = 0, deleted = 0, status = 0;
    uint8_t gap4a = 0, gap1 = 0, gap2 = 0, gap3 = 0;
    uint16_t declaredLength = 0; // the data length field
    size_t dataLength = 0;       // the part of the data that lies inside the limit
    size_t dataOffset() const { return offset + kHeaderSize; }
    // Offset of the record that follows (may lie beyond the limit).
    size_t nextOffset() const { return offset + kHeaderSize + declaredLength; }
};

// Decodes the record at offset; false when its header does not lie wholly
// below limit. The data length is cut to what lies below limit.
bool readSectorRecord(const uint8_t* buffer, size_t limit, size_t offset, SectorRecord& out);

// Why a disk was not inserted.
enum class DiskInsertResult : uint8_t {
    Inserted,
    TooLarge,     // larger than disk::kMaxImageSize
    NoHeader,     // neither raw size, and shorter than the 688-byte header
    BadMediaType, // a header image whose media type byte is not 0x30 or 0x40
    InvalidDrive,
};

// A disk image handed to a drive.
struct DiskMedium {
    std::vector<uint8_t> image;
    // The host's name for it (a path); kept in the state block when it fits.
    std::string name;
};

// Everything known about one drive. imagePath, userProtect and
// headPosition travel in the floppy controller's state block; the rest is
// rebuilt by inserting the disk again.
struct DriveState {
    DiskType diskType = DiskType::None;
    bool writeProtected = false;                     // effective protection the controller obeys
    std::vector<uint8_t> image;                      // the whole image
    std::array<uint8_t, disk::kHeaderSize> header{}; // header images: as at insertion
    uint32_t trackFileOffset = 0; // where the track in TrackBuffer starts in the image
    uint16_t trackLength = 0;     // bytes of that track loaded; 0 = no image space

    std::string imagePath;    // empty = no disk named
    uint8_t userProtect = 0;  // protection asked by the user or a read-only file
    uint8_t headPosition = 0; // cylinder under the head, 0-81
};

class DiskDrives {
  public:
    explicit DiskDrives(DiskSink* sink) : sink_(sink) {}
    DiskDrives(const DiskDrives&) = delete;
    DiskDrives& operator=(const DiskDrives&) = delete;

    // Inserts a disk: an image of 286,720 or 327,680 bytes is raw, any other
    // a header image, which must hold the 688-byte header with media type
    // 0x30 or 0x40. A disk that is refused leaves the drive as it was.
    // protect is the user's protection (asked for, or a read-only file).
    DiskInsertResult insertDisk(int drive, DiskMedium medium, bool protect);
    void ejectDisk(int drive);
    // The Protect menu command: refused for an empty drive and while the
    // user's protection is set. A header image keeps the flag in byte 26.
    bool setDiskProtect(int drive, bool on);
    // Reads the track under the drive's head into TrackBuffer.
    void loadTrack(int drive);
    // A header image's name (17 bytes, NUL-terminated, trailing blanks
    // cut) as it stands, in the machine's character set; empty for raw
    // images and without a disk.
    std::string headerName(int drive) const;
    // Names the disk a drive is to get again (a loaded state block); the
    // drive itself is emptied. False for a name with a NUL byte.
    bool setImagePath(int drive, std::string_view path);
    // Power-on: both drives empty, paths cleared, user protection off.
    void emptyDrives();

    const DriveState& drive(int index) const { return drives_[static_cast<size_t>(index)]; }
    DriveState& drive(int index) { return drives_[static_cast<size_t>(index)]; }
    static bool validDrive(int index) { return index == 0 || index == 1; }
    bool hasDisk(int index) const {
        return validDrive(index) && drive(index).diskType != DiskType::None;
    }
    // Tracks of a raw image (70 or 80); 80 for header images, 0 without a disk.
    int trackCount(int index) const;
    // Bytes of the current track in TrackBuffer that came from the selected
    // drive's image (0 for a track without image space).
    size_t loadedLength() const {
        return validDrive(selectedDrive) ? drive(selectedDrive).trackLength : 0;
    }
    // Sector count of a header-image track in TrackBuffer (first record).
    uint16_t headerSectorCount() const;

    // Writes count bytes at offset of the drive's image, all or nothing:
    // the range must lie inside the image, so a write never lengthens it;
    // the host's sink stores it first.
    bool writeImageRange(int drive, uint64_t offset, const uint8_t* data, size_t count);

    std::array<uint8_t, disk::kTrackBufferSize> trackBuffer{};
    bool trackBufferStale = false;
    uint8_t selectedDrive = 0;   // 0 = A, 1 = B; 2 and above only from a snapshot
    uint8_t rotationCounter = 0; // the disk's angular position, in sectors
    // Counts every replacement of TrackBuffer by a track load and every disk
    // change, so that a transfer can tell that its bytes are gone.
    uint32_t bufferGeneration = 0;

  private:
    void clearDrive(int drive);

    DiskSink* sink_;
    std::array<DriveState, 2> drives_{};
};

} // namespace kivrel
