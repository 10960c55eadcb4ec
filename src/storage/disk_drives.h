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
// An image is a host file or the first member of a zip or lzh archive held
// in memory; writes to an archive image change only the memory copy. Every
// operation opens the file, does its work and closes it again.
//
// Written sectors reach the file at once, but the system may hold them in
// its cache for a while; a power cut then loses them. So a drive's writes
// are synced to the storage device: at once when the drive's last sync is
// a second old or more, otherwise within a second (syncDueWrites, called
// every frame), and always when the disk leaves the drive (eject, another
// disk inserted, power-on, the program's end). A disk written without a
// pause is thus synced about once a second, never more often.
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

#include "foundation/host_file.h"
#include "storage/archive_extractor.h"

namespace kivrel {

class DiskFileDialog;
class HostClock;
class UserInterface;
struct Settings;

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
constexpr size_t kImagePathCapacity = 128; // bytes of a path; the state block adds a NUL
constexpr size_t kMaxArchiveMember = 500000;
constexpr const char* kBadFileMessage = "ファイルが正しくありません。";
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

// Everything known about one drive. imagePath, userProtect and
// headPosition travel in the floppy controller's state block; the rest is
// rebuilt by inserting the disk again.
struct DriveState {
    DiskType diskType = DiskType::None;
    bool writeProtected = false; // effective protection the controller obeys
    ArchiveKind archiveKind = ArchiveKind::PlainFile;
    std::optional<std::vector<uint8_t>> memImage;    // the extracted archive member
    std::array<uint8_t, disk::kHeaderSize> header{}; // header images: as read at insertion
    uint64_t imageSize = 0;                          // file size at insertion
    uint32_t trackFileOffset = 0; // where the track in TrackBuffer starts in the file
    uint16_t trackLength = 0;     // bytes of that track loaded; 0 = no file space

    std::string imagePath;    // empty = no disk; at most 128 bytes
    uint8_t userProtect = 0;  // protection asked by the user or a read-only file
    uint8_t headPosition = 0; // cylinder under the head, 0-81
};

// One open of a drive's image: the host file, or the memory image. Seeks
// are absolute; read and write return the bytes moved (0 on failure) and
// never go beyond the end of a memory image.
class ImageFile {
  public:
    enum class Mode { Read, ReadWrite };
    bool open(DriveState& drive, Mode mode);
    bool seek(uint64_t offset);
    size_t read(uint8_t* data, size_t count);
    size_t write(const uint8_t* data, size_t count);
    // 0 on failure.
    uint64_t size();
    // Puts the written data on the storage device (nothing to do for a
    // memory image); false when that fails.
    bool sync();
    // False when buffered writes could not be stored.
    bool close();

  private:
    HostFile file_;
    std::vector<uint8_t>* memory_ = nullptr;
    uint64_t memPos_ = 0;
    bool open_ = false;
    bool writable_ = false;
};

class DiskDrives {
  public:
    // The host services may be null (no error box, no dialog, no archives).
    struct Wiring {
        Settings& settings; // disk paths, history, titles
        UserInterface* ui;
        DiskFileDialog* dialog;
        ArchiveExtractor* archives;
        // The host's millisecond tick, which spaces the syncs of written
        // disks; without one every write is synced at once.
        HostClock* clock;
    };

    explicit DiskDrives(const Wiring& wiring) : w_(wiring), clock_(wiring.clock) {}
    DiskDrives(const DiskDrives&) = delete;
    DiskDrives& operator=(const DiskDrives&) = delete;
    // Syncs the writes not yet synced (the program's end).
    ~DiskDrives();

    // Inserts the image at path; an empty path ejects. A path of more than
    // 128 bytes, a file that cannot be opened, a header image whose 688
    // header bytes cannot be read or whose media type is wrong, and an
    // archive that cannot be extracted fail (callers show
    // disk::kBadFileMessage) and leave the drive as it was. A file that
    // opens only for reading is inserted write-protected.
    bool insertDisk(int drive, std::string_view path, bool protect);
    void ejectDisk(int drive);
    // The Protect menu command: refused for an empty drive and while the
    // user's protection is set. A header image keeps the flag in byte 26.
    bool setDiskProtect(int drive, bool on);
    // Reads the track under the drive's head into TrackBuffer.
    void loadTrack(int drive);
    // The title shown in the menus and the history.
    std::string diskTitle(int drive) const;
    // Inserts again the disks named by the image paths (start-up, snapshot
    // load); a disk that cannot be inserted is ejected and the disk file
    // dialog asks where it is.
    void restoreDrives(bool useSavedProtect);
    // Names the disk a drive gets at the next restoreDrives (the DiskA and
    // DiskB settings, the command line); false for a path of more than 128
    // bytes, which would name another file once cut.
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
    // drive's image (0 for a track without file space).
    size_t loadedLength() const {
        return validDrive(selectedDrive) ? drive(selectedDrive).trackLength : 0;
    }
    // Sector count of a header-image track in TrackBuffer (first record).
    uint16_t headerSectorCount() const;

    // Writes count bytes at offset of the drive's image, all or nothing:
    // the range must lie inside the image as it is now, so a write never
    // lengthens a file. Opens, writes, flushes and closes.
    bool writeImageRange(int drive, uint64_t offset, const uint8_t* data, size_t count);
    // Syncs the drives whose writes wait for a sync and whose last sync is
    // a second old; cheap when nothing waits (called every frame).
    void syncDueWrites();
    // Syncs every drive whose writes wait for a sync, now.
    void syncWrites();

    std::array<uint8_t, disk::kTrackBufferSize> trackBuffer{};
    bool trackBufferStale = false;
    uint8_t selectedDrive = 0;   // 0 = A, 1 = B; 2 and above only from a snapshot
    uint8_t rotationCounter = 0; // the disk's angular position, in sectors
    // Counts every replacement of TrackBuffer by a track load and every disk
    // change, so that a transfer can tell that its bytes are gone.
    uint32_t bufferGeneration = 0;

  private:
    // Into a drive state not yet in a drive: the image at its path.
    bool extractArchive(DriveState& d, ArchiveKind kind) const;
    static bool readHeader(DriveState& d);
    void clearDrive(int drive);
    // Whether a drive's last sync is a second old (or there was none yet).
    bool syncIsDue(int drive) const;
    // Syncs the file of a drive whose writes wait for a sync.
    void syncDrive(int drive);
    void noteSynced(int drive);

    // Per drive: written data not yet synced, and when the last sync was.
    struct ImageSync {
        bool pending = false;
        bool syncedBefore = false;
        uint32_t lastSyncMilliseconds = 0;
    };

    Wiring w_;
    // The host's millisecond tick; null once the drives are being destroyed.
    HostClock* clock_;
    std::array<DriveState, 2> drives_{};
    std::array<ImageSync, 2> sync_{};
};

} // namespace kivrel
