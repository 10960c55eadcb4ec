// SPDX-License-Identifier: GPL-3.0-or-later
// A disk image held in memory and seen through the emulator's own drive
// code. DiskDrives recognises the type by the size, checks the header,
// loads each track and writes byte ranges exactly as it does for the
// emulated machine, and sectors are found the way the floppy controller
// finds them, so kivrel-disk reads and writes what the machine would.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "storage/disk_drives.h"

namespace kivrel::disktool {

// Images in memory are limited like archive members.
constexpr size_t kMaxImageSize = disk::kMaxArchiveMember;

// Where the data of a sector lies in the image file.
struct SectorPlace {
    uint64_t fileOffset = 0;
    size_t length = 0;
};

// One track as the drive loads it.
struct TrackView {
    int track = 0;
    bool hasData = false;              // the drive loaded bytes for it
    uint32_t fileOffset = 0;           // where it starts in the file
    size_t loadedLength = 0;           // bytes the drive loaded (at most 14,336)
    uint64_t fileLength = 0;           // bytes the track table gives it (header images)
    uint16_t announcedSectors = 0;     // sector count of the first record
    std::vector<SectorRecord> records; // those the controller walks, in order
    // Where each record's data starts in the loaded track (raw images have
    // no record headers: their sectors lie back to back).
    std::vector<size_t> dataOffsets;
};

class DiskImage {
  public:
    DiskImage();
    DiskImage(const DiskImage&) = delete;
    DiskImage& operator=(const DiskImage&) = delete;

    // Reads the image file. False with a one-line reason (without the
    // file name) when it cannot be read or Kivrel would refuse it.
    bool load(const std::string& path, std::string& error);
    // The same for bytes already in memory.
    bool adopt(std::vector<uint8_t> bytes, std::string& error);

    DiskType type() const { return drives_.drive(0).diskType; }
    // 70 or 80 for raw images; 84 track table entries for header images.
    int trackCount() const;
    // The image as it stands, with every write made so far.
    const std::vector<uint8_t>& bytes() const { return drives_.drive(0).image; }
    // Header images: the disk name (up to its NUL) and the protect flag.
    std::string headerName() const;
    bool headerProtected() const;
    const std::array<uint8_t, disk::kHeaderSize>& header() const { return drives_.drive(0).header; }

    TrackView track(int track);
    // The first sector with this record number whose ID names the track,
    // as a read or write sector command finds it; none when the controller
    // would report "record not found".
    std::optional<SectorPlace> findSector(int track, int sector);
    std::vector<uint8_t> read(const SectorPlace& place) const;
    // Writes bytes (at most the sector's length) through the drive's
    // image range write.
    bool write(const SectorPlace& place, std::span<const uint8_t> data);
    // Sets or clears the header's protect flag as the Protect command does.
    bool setProtect(bool on);

  private:
    bool insert(std::vector<uint8_t> bytes, std::string& error);

    // The image is the drive's own; writes change it in memory.
    DiskDrives drives_{nullptr};
};

// Why a file cannot be opened for reading, for a message: "it is a
// directory", or the system's reason.
std::string openFailureReason(const std::string& path);

// Why the drives refuse an image of these bytes; empty when they accept it.
std::string refusalReason(std::span<const uint8_t> bytes);

} // namespace kivrel::disktool
