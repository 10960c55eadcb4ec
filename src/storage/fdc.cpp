// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/fdc.h"

#include <algorithm>
#include <cstring>

#include "host/machine_options.h"
#include "host/sound_voices.h"
#include "storage/drive_activity.h"

namespace kivrel {

namespace {
constexpr uint32_t kCommandDeadline = 200;
constexpr uint32_t kReadDeadline = 400;
constexpr uint32_t kWriteDeadline = 500;
constexpr uint32_t kReadWaitCycles = 200;
constexpr uint32_t kWriteWaitCycles = 300;
constexpr uint8_t kLastCylinder = 81;
constexpr int kSeekVoice = 5;
constexpr int kReadWriteVoice = 6;
constexpr uint8_t kReadWriteSoundFrames = 5;

constexpr uint8_t kMultipleBit = 0x10;
constexpr uint8_t kUpdateTrackBit = 0x10;
constexpr uint8_t kHeadLoadBit = 0x08;
constexpr uint8_t kSideBit = 0x08;
constexpr uint8_t kVerifyBit = 0x04;
constexpr uint8_t kCompareSideBit = 0x02;

void setBit(uint8_t& value, uint8_t bit, bool on) {
    value = on ? static_cast<uint8_t>(value | bit) : static_cast<uint8_t>(value & ~bit);
}
} // namespace

Fdc::Fdc(const Wiring& wiring) : w_(wiring), drives_(wiring.sink) {}

// ---------------------------------------------------------------- reset and state block

void Fdc::powerOn() {
    drives_.emptyDrives();
    reset();
}

void Fdc::reset() {
    lostDataDeadline = kNoDeadline;
    commandRegister = 0xFF;
    statusRegister = trackRegister = sectorRegister = dataRegister = 0;
    drives_.selectedDrive = 0;
    commandType = CommandType::None;
    stepDirection = 0;
    drives_.trackBufferStale = false;
    drives_.drive(0).headPosition = 0;
    drives_.drive(1).headPosition = 0;
    endTransfer();
    for (int d = 0; d < 2; ++d) {
        accessState_[static_cast<size_t>(d)] = Access::Idle;
        driveActivity(d); // the indicators go dark
    }
    drives_.loadTrack(drives_.selectedDrive);
}

FdcState Fdc::blockState() const {
    FdcState block;
    for (int d = 0; d < 2; ++d) {
        const DriveState& drive = drives_.drive(d);
        // A name longer than the field is left out: cut short, it could
        // name another file.
        const std::string& text = drive.imagePath;
        if (text.size() <= disk::kImagePathCapacity)
            std::memcpy(block.imagePath[d].data(), text.data(), text.size());
        block.userProtect[d] = drive.userProtect;
        block.headPosition[d] = drive.headPosition;
    }
    block.trackRegister = trackRegister;
    block.sectorRegister = sectorRegister;
    block.dataRegister = dataRegister;
    block.selectedDrive = drives_.selectedDrive;
    block.statusRegister = statusRegister;
    block.stepDirection = stepDirection;
    return block;
}

void Fdc::applyBlockState(const FdcState& block) {
    for (int d = 0; d < 2; ++d) {
        const char* text = reinterpret_cast<const char*>(block.imagePath[d].data());
        drives_.setImagePath(d, std::string_view(text, strnlen(text, disk::kImagePathCapacity)));
        drives_.drive(d).userProtect = block.userProtect[d];
        drives_.drive(d).headPosition = block.headPosition[d];
    }
    trackRegister = block.trackRegister;
    sectorRegister = block.sectorRegister;
    dataRegister = block.dataRegister;
    drives_.selectedDrive = block.selectedDrive;
    statusRegister = block.statusRegister;
    stepDirection = block.stepDirection;
}

bool Fdc::load(StateSource& source) {
    powerOn();
    // Bytes the source lacks keep their reset values.
    FdcState block = blockState();
    if (!loadBlock(source, block)) return false;
    applyBlockState(block);
    drives_.loadTrack(drives_.selectedDrive);
    return true;
}

void Fdc::rebaseClock(uint32_t elapsed) {
    if (lostDataDeadline == 0 || lostDataDeadline == kNoDeadline) return;
    lostDataDeadline = lostDataDeadline <= elapsed ? 0 : lostDataDeadline - elapsed;
}

// ---------------------------------------------------------------- ports

void Fdc::writePort(uint8_t port, uint8_t value) {
    switch (port) {
    case 0x30:
        commandRegister = value;
        executeCommand();
        break;
    case 0x31: trackRegister = value; break;
    case 0x32: sectorRegister = value; break;
    case 0x33:
        dataRegister = value;
        writeData(value);
        break;
    case 0x34: {
        const uint8_t drive = value & 1;
        if (drive != drives_.selectedDrive) {
            drives_.selectedDrive = drive;
            // A transfer under way belonged to the other drive's track.
            ++drives_.bufferGeneration;
            drives_.loadTrack(drive);
        }
        break;
    }
    default: break;
    }
}

uint8_t Fdc::readPort(uint8_t port) {
    switch (port) {
    case 0x30:
        refreshStatus();
        if (statusRegister & kBusy) {
            transferStillValid();
            if ((statusRegister & kDataRequest) && !(statusRegister & kLostData) &&
                lostDataDeadline != kNoDeadline && lostDataDeadline <= w_.counters.cycleCount) {
                statusRegister |= kLostData;
                endTransfer();
            }
            if (!transferActive()) {
                statusRegister &= static_cast<uint8_t>(~kBusy);
                setAccess(Access::Idle);
            }
        }
        return statusRegister;
    case 0x31: return trackRegister;
    case 0x32: return sectorRegister;
    case 0x33: return readData();
    case 0x34: {
        const uint8_t value = accessState(drives_.selectedDrive) == Access::Idle ? 0x80 : 0x00;
        if (!transferStillValid()) {
            statusRegister &= static_cast<uint8_t>(~kBusy);
            setAccess(Access::Idle);
        }
        return value;
    }
    default: return 0x00;
    }
}

// ---------------------------------------------------------------- status

void Fdc::refreshStatus() {
    const int sel = drives_.selectedDrive;
    if (!DiskDrives::validDrive(sel)) {
        statusRegister |= kNotReady;
        return;
    }
    const bool notReady = !drives_.hasDisk(sel);
    setBit(statusRegister, kNotReady, notReady);
    if (commandType == CommandType::ReadSector || commandType == CommandType::ReadAddress ||
        commandType == CommandType::ReadTrack)
        statusRegister &= static_cast<uint8_t>(~kWriteProtect);
    else
        setBit(statusRegister, kWriteProtect, drives_.drive(sel).writeProtected || notReady);
    if (commandType == CommandType::Seek) {
        setBit(statusRegister, kTrack0, drives_.drive(sel).headPosition == 0);
        if (notReady) return;
        setBit(statusRegister, kIndex, drives_.rotationCounter == 0);
        advanceRotation();
    }
}

int Fdc::advanceRotation() {
    const int sel = drives_.selectedDrive;
    uint8_t& counter = drives_.rotationCounter;
    if (drives_.drive(sel).diskType != DiskType::Header) {
        counter = static_cast<uint8_t>((counter + 1) & 15);
        return drives_.drive(sel).headPosition >= drives_.trackCount(sel) ? -1 : counter;
    }
    const uint8_t sectors = drives_.trackBuffer[SectorRecord::kSectorCount];
    if (sectors == 0) {
        counter = static_cast<uint8_t>((counter + 1) & 15);
        return -1;
    }
    counter = counter + 1 >= sectors ? 0 : static_cast<uint8_t>(counter + 1);
    return counter;
}

// ---------------------------------------------------------------- commands

void Fdc::executeCommand() {
    endTransfer();
    lostDataDeadline = kNoDeadline;
    if (drives_.trackBufferStale) drives_.loadTrack(drives_.selectedDrive);
    bool deadline = false;
    switch (commandRegister >> 4) {
    case 0x0: restore(); break;
    case 0x1: seek(); break;
    case 0x2:
    case 0x3:
        if (stepDirection == 1)
            step(-1);
        else
            step(+1);
        break;
    case 0x4:
    case 0x5: step(+1); break;
    case 0x6:
    case 0x7: step(-1); break;
    case 0x8:
    case 0x9:
        readSector();
        deadline = true;
        break;
    case 0xA:
    case 0xB:
        writeSector();
        deadline = true;
        break;
    case 0xC:
        readAddress();
        deadline = true;
        break;
    case 0xD: forceInterrupt(); break;
    case 0xE:
        readTrack();
        deadline = true;
        break;
    case 0xF:
        writeTrack();
        deadline = true;
        break;
    default: break;
    }
    if (deadline) lostDataDeadline = w_.counters.cycleCount + kCommandDeadline;
}

bool Fdc::driveCheck() {
    statusRegister = 0;
    if (!drives_.hasDisk(drives_.selectedDrive)) {
        refreshStatus();
        return false;
    }
    return true;
}

uint8_t Fdc::selectedHead() const {
    return drives_.drive(drives_.selectedDrive).headPosition;
}

void Fdc::restore() {
    commandType = CommandType::Seek;
    if (!driveCheck()) return;
    DriveState& d = drives_.drive(drives_.selectedDrive);
    if (d.headPosition != 0) {
        d.headPosition = 0;
        drives_.loadTrack(drives_.selectedDrive);
    }
    stepDirection = 1;
    trackRegister = 0;
    dataRegister = 0;
    statusRegister |= kBusy;
    if (commandRegister & kHeadLoadBit) statusRegister |= kHeadLoaded;
    refreshStatus();
    setAccess(Access::Seeking);
}

void Fdc::seek() {
    commandType = CommandType::Seek;
    if (!driveCheck()) return;
    DriveState& d = drives_.drive(drives_.selectedDrive);
    if ((commandRegister & kVerifyBit) && trackRegister != d.headPosition) {
        statusRegister |= kSeekError;
        trackRegister = d.headPosition;
    }
    int target = (d.headPosition + dataRegister - trackRegister) & 0xFF;
    if (dataRegister > trackRegister) {
        stepDirection = 0;
        if (target > kLastCylinder) target = kLastCylinder;
    } else {
        stepDirection = 1;
        if (d.headPosition < trackRegister - dataRegister) target = 0;
    }
    if (target != d.headPosition) {
        d.headPosition = static_cast<uint8_t>(target);
        drives_.loadTrack(drives_.selectedDrive);
    }
    trackRegister = d.headPosition;
    statusRegister |= kBusy;
    if (commandRegister & kHeadLoadBit) statusRegister |= kHeadLoaded;
    refreshStatus();
    setAccess(Access::Seeking);
}

// Step in (+1, towards higher cylinders, up to the last) or out (-1, down to 0).
void Fdc::step(int direction) {
    commandType = CommandType::Seek;
    if (!driveCheck()) return;
    DriveState& d = drives_.drive(drives_.selectedDrive);
    if ((commandRegister & kVerifyBit) && trackRegister != d.headPosition)
        statusRegister |= kSeekError;
    const bool moves = direction > 0 ? d.headPosition < kLastCylinder : d.headPosition > 0;
    if (moves) {
        d.headPosition = static_cast<uint8_t>(d.headPosition + direction);
        drives_.loadTrack(drives_.selectedDrive);
    }
    stepDirection = direction > 0 ? 0 : 1;
    if (commandRegister & kUpdateTrackBit) trackRegister = d.headPosition;
    statusRegister |= kBusy;
    if (commandRegister & kHeadLoadBit) statusRegister |= kHeadLoaded;
    refreshStatus();
    setAccess(Access::Seeking);
}

uint8_t Fdc::findSector() {
    const int sel = drives_.selectedDrive;
    const DriveState& d = drives_.drive(sel);
    const uint8_t side = (commandRegister & kSideBit) ? 1 : 0;
    const bool compareSide = commandRegister & kCompareSideBit;
    uint8_t* buffer = drives_.trackBuffer.data();

    if (d.diskType != DiskType::Header) {
        if (trackRegister != d.headPosition || (compareSide && side == 1) || sectorRegister < 1 ||
            sectorRegister > disk::kRawSectors)
            return kNotFound;
        const size_t offset = (sectorRegister - 1u) * disk::kRawSectorSize;
        startTransfer({buffer + offset, disk::kRawSectorSize});
        sectorOffset_[static_cast<size_t>(sel)] = static_cast<uint32_t>(offset);
        return 0;
    }

    const uint16_t count = drives_.headerSectorCount();
    const size_t limit = drives_.loadedLength();
    size_t offset = 0;
    for (unsigned i = 0; i < count; ++i) {
        SectorRecord rec;
        if (!readSectorRecord(buffer, limit, offset, rec)) break;
        if (rec.cylinder == trackRegister && (!compareSide || rec.head == side) &&
            rec.record == sectorRegister) {
            if (rec.density != 0) return kNotFound;
            startTransfer({buffer + rec.dataOffset(), rec.dataLength});
            sectorOffset_[static_cast<size_t>(sel)] = static_cast<uint32_t>(rec.dataOffset());
            uint8_t result = rec.deleted ? kDeletedMark : 0;
            if (rec.status == SectorRecord::kDataCrcError) result |= kCrcError;
            return result;
        }
        offset = rec.nextOffset();
    }
    return kNotFound;
}

void Fdc::readSector() {
    commandType = CommandType::ReadSector;
    if (!driveCheck()) return;
    statusRegister = findSector();
    // A sector without data bytes has nothing to move: the command ends.
    if ((statusRegister & kNotFound) || !transferActive()) {
        setAccess(Access::Idle);
        return;
    }
    statusRegister |= kBusy | kDataRequest;
    dataRegister = transfer_[0];
    setAccess(Access::Reading);
}

void Fdc::writeSector() {
    commandType = CommandType::WriteSector;
    if (!driveCheck()) return;
    if (drives_.drive(drives_.selectedDrive).writeProtected) {
        refreshStatus();
        return;
    }
    const uint8_t result = findSector();
    if (result & kNotFound) {
        statusRegister = kNotFound;
        setAccess(Access::Idle);
        return;
    }
    statusRegister = result;
    if (!transferActive()) {
        setAccess(Access::Idle);
        return;
    }
    statusRegister |= kBusy | kDataRequest;
    setAccess(Access::Writing);
}

void Fdc::readAddress() {
    commandType = CommandType::ReadAddress;
    if (!driveCheck()) return;
    const int position = advanceRotation();
    if (position < 0) {
        statusRegister = kNotFound;
        return;
    }
    const uint8_t head = selectedHead();
    if (drives_.drive(drives_.selectedDrive).diskType != DiskType::Header) {
        idField_ = {head, 0, static_cast<uint8_t>(position + 1), 1, 0, 0};
    } else {
        // The position-th record of the track, counting from 0.
        SectorRecord rec;
        size_t offset = 0;
        const size_t limit = drives_.loadedLength();
        for (int k = 0;; ++k) {
            if (!readSectorRecord(drives_.trackBuffer.data(), limit, offset, rec)) {
                statusRegister = kNotFound;
                return;
            }
            if (k == position) break;
            offset = rec.nextOffset();
        }
        idField_ = {rec.cylinder, rec.head, rec.record, rec.sizeCode, 0, 0};
        if (rec.status == SectorRecord::kIdCrcError) statusRegister |= kCrcError;
    }
    const uint16_t crc = trackCrc(idField_.data(), 4);
    idField_[4] = static_cast<uint8_t>(crc >> 8);
    idField_[5] = static_cast<uint8_t>(crc);
    startTransfer(idField_);
    statusRegister |= kBusy | kDataRequest;
    dataRegister = idField_[0];
    sectorRegister = head;
    setAccess(Access::Reading);
}

void Fdc::readTrack() {
    commandType = CommandType::ReadTrack;
    if (!driveCheck()) return;
    const size_t length = trackImages_.buildTrackImage(drives_);
    startTransfer({drives_.trackBuffer.data(), length});
    statusRegister |= kBusy | kDataRequest;
    dataRegister = drives_.trackBuffer[0];
    setAccess(Access::Reading);
}

void Fdc::writeTrack() {
    commandType = CommandType::WriteTrack;
    if (!driveCheck()) return;
    if (drives_.drive(drives_.selectedDrive).writeProtected) {
        refreshStatus();
        return;
    }
    statusRegister = kBusy | kDataRequest;
    startTransfer({drives_.trackBuffer.data(), TrackImages::kImageSize});
    setAccess(Access::Writing);
}

void Fdc::forceInterrupt() {
    drives_.loadTrack(drives_.selectedDrive);
    endTransfer();
    const Access access = accessState(drives_.selectedDrive);
    if (access == Access::Idle || access == Access::Seeking) {
        statusRegister = 0;
        drives_.rotationCounter = 0;
        refreshStatus();
    } else {
        statusRegister &= static_cast<uint8_t>(~kBusy);
    }
    setAccess(Access::Idle);
}

// ---------------------------------------------------------------- data register

void Fdc::startTransfer(std::span<uint8_t> bytes) {
    transfer_ = bytes;
    transferIndex_ = 0;
    transferDrive_ = drives_.selectedDrive;
    transferGeneration_ = drives_.bufferGeneration;
}

// A transfer dies with the track it works on: when the buffer was reloaded,
// the drive switched or the disk changed under it, the rest of the transfer
// is lost (lost data), and nothing of it reaches any image.
bool Fdc::transferStillValid() {
    if (!transferActive()) return false;
    if (transferGeneration_ == drives_.bufferGeneration) return true;
    endTransfer();
    statusRegister |= kLostData;
    if (DiskDrives::validDrive(transferDrive_)) {
        accessState_[static_cast<size_t>(transferDrive_)] = Access::Idle;
        driveActivity(transferDrive_);
    }
    return false;
}

uint8_t Fdc::readData() {
    const uint8_t value = dataRegister;
    if (!transferStillValid()) return value;
    ++transferIndex_;
    lostDataDeadline = w_.counters.cycleCount + kReadDeadline;
    if (transferIndex_ >= transfer_.size()) {
        statusRegister &= static_cast<uint8_t>(~(kBusy | kDataRequest));
        endTransfer();
        if (commandType == CommandType::ReadSector && (commandRegister & kMultipleBit)) {
            statusRegister |= kBusy;
            ++sectorRegister;
            readSector();
        } else {
            setAccess(Access::Idle);
            if (commandType == CommandType::ReadTrack) {
                // The buffer held the track image; the track comes back.
                statusRegister |= kLostData;
                drives_.loadTrack(drives_.selectedDrive);
            }
        }
    } else {
        // The real controller drops busy early on long sectors while it
        // still requests data.
        if (transferIndex_ > 256) statusRegister &= static_cast<uint8_t>(~kBusy);
        dataRegister = transfer_[transferIndex_];
    }
    if (w_.options.waitFdd) w_.counters.charge(kReadWaitCycles);
    return value;
}

bool Fdc::writeSectorBack() {
    const int drive = transferDrive_;
    const DriveState& d = drives_.drive(drive);
    const size_t offset = sectorOffset_[static_cast<size_t>(drive)];
    const size_t length = transfer_.size();
    // Only a sector of a track that lies in the image is written back, and
    // only while the disk is still unprotected.
    if (d.writeProtected || d.trackLength == 0 || offset + length > d.trackLength) return false;
    return drives_.writeImageRange(drive, uint64_t{d.trackFileOffset} + offset,
                                   drives_.trackBuffer.data() + offset, length);
}

void Fdc::writeData(uint8_t value) {
    if (!transferStillValid()) return;
    if (transferIndex_ < transfer_.size()) transfer_[transferIndex_] = value;
    ++transferIndex_;
    lostDataDeadline = w_.counters.cycleCount + kWriteDeadline;
    if (transferIndex_ >= transfer_.size()) {
        statusRegister &= static_cast<uint8_t>(~(kBusy | kDataRequest));
        if (commandType == CommandType::WriteSector) {
            const bool written = writeSectorBack();
            endTransfer();
            if (!written) statusRegister |= kWriteFault;
            // A failed write ends a multi-sector chain, so that the fault
            // stays visible.
            if (written && (commandRegister & kMultipleBit)) {
                statusRegister |= kBusy;
                ++sectorRegister;
                writeSector();
            } else {
                setAccess(Access::Idle);
            }
        } else {
            endTransfer();
            if (commandType == CommandType::WriteTrack) {
                const bool formatted = !drives_.drive(drives_.selectedDrive).writeProtected &&
                                       trackImages_.formatTrack(drives_);
                if (!formatted) statusRegister |= kWriteFault;
                drives_.loadTrack(drives_.selectedDrive);
            }
            setAccess(Access::Idle);
        }
    }
    if (w_.options.waitFdd) w_.counters.charge(kWriteWaitCycles);
}

// ---------------------------------------------------------------- activity

void Fdc::endFrame() {
    if (rwSoundTimer != 0 && --rwSoundTimer == 0 && w_.voices)
        w_.voices->stopVoice(kReadWriteVoice);
    // A command the software leaves unpolled ends as the hardware's would,
    // not only when the status is read: a transfer whose next byte is
    // overdue has lost its data, and a seek has long finished.
    if (!(statusRegister & kBusy)) return;
    if (transferActive() && (statusRegister & kDataRequest) && !(statusRegister & kLostData) &&
        lostDataDeadline != kNoDeadline && lostDataDeadline <= w_.counters.cycleCount) {
        statusRegister |= kLostData;
        endTransfer();
    }
    if (!transferActive()) {
        statusRegister &= static_cast<uint8_t>(~kBusy);
        setAccess(Access::Idle);
    }
}

void Fdc::setAccess(Access access) {
    const int sel = drives_.selectedDrive;
    if (!DiskDrives::validDrive(sel)) return;
    accessState_[static_cast<size_t>(sel)] = access;
    driveActivity(sel);
}

void Fdc::driveActivity(int drive) {
    if (!DiskDrives::validDrive(drive)) return;
    const Access access = accessState_[static_cast<size_t>(drive)];
    if (w_.activity) w_.activity->driveIndicator(drive, access != Access::Idle);
    if (w_.options.noFdd || !w_.voices) return;
    switch (access) {
    case Access::Idle: w_.voices->stopVoice(kReadWriteVoice); break;
    case Access::Seeking:
        // A seek while the seek sound plays does not restart it.
        if (!w_.voices->voicePlaying(kSeekVoice)) w_.voices->playVoice(kSeekVoice);
        break;
    case Access::Reading:
    case Access::Writing:
        if (!w_.voices->voicePlaying(kReadWriteVoice)) w_.voices->playVoice(kReadWriteVoice);
        rwSoundTimer = kReadWriteSoundFrames;
        break;
    }
}

} // namespace kivrel
