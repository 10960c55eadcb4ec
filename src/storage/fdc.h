// SPDX-License-Identifier: GPL-3.0-or-later
// The floppy disk controller (a WD17xx-style command set) and its two drives.
//
//   0x30 write  command          read  status
//   0x31        track register
//   0x32        sector register
//   0x33        data register; every read or write moves one byte of the
//               current transfer
//   0x34 write  bit 0 selects drive A (0) or B (1)
//        read   0x80 while the selected drive is idle, else 0x00
//
// Commands, by the high nibble: 0 restore, 1 seek, 2-3 step, 4-5 step in,
// 6-7 step out, 8-9 read sector, A-B write sector, C read address,
// D force interrupt, E read track, F write track. Bit 4 = multiple sectors
// (read/write) or update track register (step); bit 3 = head load (type 1)
// or side; bit 2 = verify; bit 1 = compare side.
//
// Status bits: 7 not ready, 6 write protected, 5 head loaded (type 1) or
// deleted mark / write fault, 4 seek error or record not found, 3 CRC
// error, 2 track 0 (type 1) or lost data, 1 index pulse (type 1) or data
// request, 0 busy.
//
// Commands complete at once: a command either starts a byte transfer from
// or into TrackBuffer or has finished by the next status read. The disk
// turns only as fast as the software looks at it: every status read after a
// type 1 command advances the rotation counter by one sector, which gives
// the index pulse and the sector read address returns. The software must
// move each byte in time: 200 cycles after the command, 400 after a read and
// 500 after a write, or the next status read reports lost data. Not
// emulated: step rates and head settle times, real rotation timing, CRC
// checks of the data itself (a record's status byte stands for them).
//
// State block (268 bytes, little-endian):
//     0 129  image path of drive A, NUL-terminated
//   129 129  image path of drive B
//   258   2  userProtect of A, B
//   260   2  headPosition of A, B
//   262   1  track register       263 1 sector register    264 1 data register
//   265   1  selected drive       266 1 status register    267 1 step direction
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "foundation/clock.h"
#include "foundation/state_block.h"
#include "storage/disk_drives.h"
#include "storage/track_image.h"

namespace kivrel {

class DiskSink;
class DriveActivityListener;
class SoundVoices;
struct MachineOptions;

// The state block, gathered from the controller and its two drives.
struct FdcState {
    static constexpr size_t kBlockSize = 268;
    // A NUL-terminated path of at most disk::kImagePathCapacity bytes.
    static constexpr size_t kPathField = disk::kImagePathCapacity + 1;

    std::array<std::array<uint8_t, kPathField>, 2> imagePath{};
    std::array<uint8_t, 2> userProtect{};
    std::array<uint8_t, 2> headPosition{};
    uint8_t trackRegister = 0;
    uint8_t sectorRegister = 0;
    uint8_t dataRegister = 0;
    uint8_t selectedDrive = 0;
    uint8_t statusRegister = 0;
    uint8_t stepDirection = 0;

    // The state block's layout.
    template <class Record, class Io> static constexpr void fields(Record& s, Io& io) {
        for (auto& path : s.imagePath)
            io.bytes(path);
        io.bytes(s.userProtect);
        io.bytes(s.headPosition);
        io.u8(s.trackRegister);
        io.u8(s.sectorRegister);
        io.u8(s.dataRegister);
        io.u8(s.selectedDrive);
        io.u8(s.statusRegister);
        io.u8(s.stepDirection);
    }
};
static_assert(blockSize<FdcState>() == FdcState::kBlockSize);

class Fdc {
  public:
    static constexpr size_t kBlockSize = FdcState::kBlockSize;
    static constexpr uint32_t kNoDeadline = 0xFFFFFFFF;

    // Status register bits.
    static constexpr uint8_t kBusy = 0x01, kDataRequest = 0x02, kIndex = 0x02, kLostData = 0x04,
                             kTrack0 = 0x04, kCrcError = 0x08, kNotFound = 0x10, kSeekError = 0x10,
                             kHeadLoaded = 0x20, kDeletedMark = 0x20, kWriteFault = 0x20,
                             kWriteProtect = 0x40, kNotReady = 0x80;

    enum class CommandType : uint8_t {
        None = 0,
        Seek = 1,
        ReadSector = 2,
        WriteSector = 3,
        ReadAddress = 4,
        WriteTrack = 5,
        ReadTrack = 6
    };
    // What a drive is doing; drives its indicator and the disk sounds.
    enum class Access : uint8_t { Idle = 0, Seeking = 1, Reading = 2, Writing = 3 };

    // The voices, the activity listener and the sink may be null.
    struct Wiring {
        CycleCounters& counters;
        const MachineOptions& options; // WaitFDD, NoFdd
        SoundVoices* voices;           // the disk sounds
        DriveActivityListener* activity;
        DiskSink* sink; // where written sectors go
    };

    explicit Fdc(const Wiring& wiring);
    Fdc(const Fdc&) = delete;
    Fdc& operator=(const Fdc&) = delete;

    // ---- device protocol ----
    // The machine reset: inserted disks stay inserted.
    void reset();
    // Program start and snapshot load: both drives emptied, then the reset.
    void powerOn();
    // Power-on reset, then the block; the drives are empty and name the
    // disks the block names, which the host inserts again.
    bool load(StateSource& source);
    bool save(StateSink& sink) const { return saveBlock(sink, blockState()); }
    // The block's fields as the controller and the drives hold them, and
    // the other way round (no track is loaded).
    FdcState blockState() const;
    void applyBlockState(const FdcState& block);

    void writePort(uint8_t port, uint8_t value);
    uint8_t readPort(uint8_t port);

    // Called before cycleCount restarts at 0 (elapsed = its value then).
    void rebaseClock(uint32_t elapsed);

    DiskDrives& drives() { return drives_; }
    const DiskDrives& drives() const { return drives_; }
    TrackImages& trackImages() { return trackImages_; }
    Access accessState(int drive) const {
        return DiskDrives::validDrive(drive) ? accessState_[static_cast<size_t>(drive)]
                                             : Access::Idle;
    }
    // A snapshot is not taken while a drive is busy.
    bool anyDriveActive() const {
        return accessState_[0] != Access::Idle || accessState_[1] != Access::Idle;
    }
    bool transferActive() const { return !transfer_.empty(); }

    // Saved registers.
    uint8_t trackRegister = 0;
    uint8_t sectorRegister = 0;
    uint8_t dataRegister = 0;
    uint8_t statusRegister = 0;
    uint8_t stepDirection = 0; // 0 = last step towards higher cylinders, 1 = towards 0

    // Not saved.
    uint8_t commandRegister = 0xFF;
    CommandType commandType = CommandType::None;
    uint32_t lostDataDeadline = kNoDeadline;
    // Frames until the read/write sound stops; counted down by endFrame.
    uint8_t rwSoundTimer = 0;

    // Once per emulated frame: five frames after the last disk access the
    // read/write sound stops; a transfer whose byte is overdue ends with
    // lost data and a finished seek stops being busy, also when the
    // software never reads the status.
    void endFrame();

  private:
    void executeCommand();
    bool driveCheck();
    void refreshStatus();
    int advanceRotation();
    void restore();
    void seek();
    void step(int direction);
    void readSector();
    void writeSector();
    void readAddress();
    void readTrack();
    void writeTrack();
    void forceInterrupt();
    uint8_t findSector();
    uint8_t readData();
    void writeData(uint8_t value);
    bool writeSectorBack();
    bool transferStillValid();
    void startTransfer(std::span<uint8_t> bytes);
    void endTransfer() { transfer_ = {}; }
    void setAccess(Access access);
    void driveActivity(int drive);
    uint8_t selectedHead() const;

    Wiring w_;

    DiskDrives drives_;
    TrackImages trackImages_;

    std::span<uint8_t> transfer_; // empty = no transfer
    size_t transferIndex_ = 0;
    int transferDrive_ = 0;
    uint32_t transferGeneration_ = 0;
    std::array<uint32_t, 2> sectorOffset_{};
    std::array<Access, 2> accessState_{};
    std::array<uint8_t, 6> idField_{};
};

} // namespace kivrel
