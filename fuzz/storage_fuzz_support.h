// SPDX-License-Identifier: GPL-3.0-or-later
// Shared pieces of the storage fuzz targets: a controller with its drives,
// and disk images handed over in memory as the machine takes them, so that
// no file is ever written.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/clock.h"
#include "host/machine_options.h"
#include "storage/fdc.h"

namespace kivrel::fuzz {

// Stops the fuzzer with a crash when an invariant does not hold.
inline void require(bool condition) {
    if (!condition) std::abort();
}

struct FuzzController {
    MachineOptions options;
    CycleCounters counters;
    Fdc fdc{{counters, options, nullptr, nullptr, nullptr}};

    bool insert(int drive, std::vector<uint8_t> image) {
        return fdc.drives().insertDisk(drive, {std::move(image), "fuzz.d88"}, false) ==
               DiskInsertResult::Inserted;
    }
    const std::vector<uint8_t>& memoryImage(int drive) { return fdc.drives().drive(drive).image; }
    void out(uint8_t port, uint8_t value) { fdc.writePort(port, value); }
    uint8_t in(uint8_t port) { return fdc.readPort(port); }
    // Moves bytes while the controller asks for them; every byte moved is
    // checked to be a step of a transfer that ends.
    size_t readAll() {
        size_t n = 0;
        while ((in(0x30) & 0x06) == 0x02) {
            in(0x33);
            require(++n <= 65536 * 3);
        }
        return n;
    }
    size_t writeAll(uint8_t value) {
        size_t n = 0;
        while ((in(0x30) & 0x06) == 0x02) {
            out(0x33, static_cast<uint8_t>(value + n));
            require(++n <= 65536 * 3);
        }
        return n;
    }
    // Cylinders worth a visit: those with a track in the image, one without
    // and the first beyond the track table.
    std::vector<int> cylinders() const {
        const DriveState& d = fdc.drives().drive(fdc.drives().selectedDrive);
        std::vector<int> list;
        bool emptySeen = false;
        for (int t = 0; t < disk::kHeaderTracks; ++t) {
            const uint8_t* entry = d.header.data() + disk::kTrackTableOffset + 4 * t;
            const bool present = entry[0] | entry[1] | entry[2] | entry[3];
            if (present || !emptySeen) list.push_back(t);
            emptySeen |= !present;
        }
        list.push_back(disk::kHeaderTracks);
        return list;
    }
    void placeHead(int cylinder) {
        DiskDrives& d = fdc.drives();
        d.drive(d.selectedDrive).headPosition = static_cast<uint8_t>(cylinder);
        d.loadTrack(d.selectedDrive);
        checkTrack();
    }
    // The loaded track lies inside the image and the buffer.
    void checkTrack() {
        const DiskDrives& d = fdc.drives();
        const DriveState& drive = d.drive(d.selectedDrive);
        if (drive.diskType == DiskType::None) return;
        require(drive.trackLength <= disk::kTrackBufferSize);
        if (drive.trackLength)
            require(uint64_t{drive.trackFileOffset} + drive.trackLength <= drive.image.size());
    }
};

} // namespace kivrel::fuzz
