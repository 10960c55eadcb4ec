// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/track_image.h"

#include <algorithm>
#include <cstring>

#include "foundation/bytes.h"
#include "storage/disk_drives.h"

namespace kivrel {

namespace {

constexpr uint8_t kGapByte = 0x4E;
constexpr uint8_t kSyncByte = 0x00;
constexpr uint8_t kMarkPrefix = 0xA1;
constexpr uint8_t kWrittenMarkPrefix = 0xF5; // written by the software for 0xA1
constexpr uint8_t kWrittenCrc = 0xF7;        // written by the software for the CRC
constexpr uint8_t kIndexMarkPrefix = 0xC2;
constexpr uint8_t kIndexMark = 0xFC;
constexpr uint8_t kIdMark = 0xFE;
constexpr uint8_t kDataMark = 0xFB;
constexpr uint8_t kDeletedDataMark = 0xF8;

constexpr size_t kDefaultGap4a = 80;
constexpr size_t kDefaultGap1 = 32;
constexpr size_t kDefaultGap2 = 22;
constexpr size_t kDefaultGap3 = 54;
constexpr size_t kSyncLength = 12;
constexpr std::array<uint8_t, 6> kGap3BySizeCode{27, 54, 84, 116, 116, 116};
constexpr std::array<uint16_t, 6> kDataLengthBySizeCode{128, 256, 512, 1024, 2048, 4096};

// Bytes of one sector in a read-track image besides its gaps and data:
// sync, ID mark, ID, CRC, data mark, CRC.
constexpr size_t kSectorOverhead = kSyncLength + 4 + 4 + 2 + 4 + 2;

size_t gap3ForSizeCode(uint8_t n) {
    return kGap3BySizeCode[std::min<size_t>(n, 5)];
}
size_t dataLengthForSizeCode(uint8_t n) {
    return kDataLengthBySizeCode[std::min<size_t>(n, 5)];
}

// Writes the parts of a read-track image into the track buffer. Callers
// check that everything they emit fits; the writer never leaves the buffer.
class ImageWriter {
  public:
    explicit ImageWriter(uint8_t* buffer) : buffer_(buffer) {}
    void fill(uint8_t value, size_t count) {
        count = std::min(count, disk::kTrackBufferSize - std::min(pos_, disk::kTrackBufferSize));
        std::memset(buffer_ + pos_, value, count);
        pos_ += count;
    }
    void bytes(const uint8_t* data, size_t count) {
        count = std::min(count, disk::kTrackBufferSize - std::min(pos_, disk::kTrackBufferSize));
        std::memmove(buffer_ + pos_, data, count);
        pos_ += count;
    }
    void crc(uint16_t value) {
        const uint8_t b[2] = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
        bytes(b, 2);
    }
    size_t position() const { return pos_; }
    void seek(size_t pos) { pos_ = std::min(pos, disk::kTrackBufferSize); }

  private:
    uint8_t* buffer_;
    size_t pos_ = 0;
};

void emitPreamble(ImageWriter& out, size_t gap4a, size_t gap1) {
    out.fill(kGapByte, gap4a);
    out.fill(kSyncByte, kSyncLength);
    out.fill(kIndexMarkPrefix, 3);
    out.fill(kIndexMark, 1);
    out.fill(kGapByte, gap1);
}

// The part of a sector before its data: sync, ID field with CRC, GAP2 and
// the data mark.
void emitSectorHead(ImageWriter& out, const uint8_t id[4], size_t gap2, bool deleted) {
    out.fill(kSyncByte, kSyncLength);
    out.fill(kMarkPrefix, 3);
    out.fill(kIdMark, 1);
    out.bytes(id, 4);
    out.crc(trackCrc(id, 4));
    // No sync bytes between GAP2 and the data mark.
    out.fill(kGapByte, gap2);
    out.fill(kMarkPrefix, 3);
    out.fill(deleted ? kDeletedDataMark : kDataMark, 1);
}

// One ID field and data field found in a written track.
struct WrittenSector {
    size_t idOffset = 0;  // the four ID bytes
    size_t gap2 = 0;      // 0x4E bytes right after the ID's CRC byte
    uint8_t dataMark = 0; // 0xFB or 0xF8
    size_t dataOffset = 0;
    size_t dataLength = 0; // bytes up to the data field's CRC byte
};

// Finds the fields of a written track in order. The scan for a mark
// consumes bytes: three bytes each 0xA1 or 0xF5, then the mark; when the
// fourth byte is not the wanted mark, the scan goes on after it.
class WrittenTrackReader {
  public:
    explicit WrittenTrackReader(const std::array<uint8_t, TrackImages::kImageSize>& data)
        : data_(data) {}

    enum class Result { Sector, End, Malformed };

    Result next(WrittenSector& sector) {
        uint8_t mark = 0;
        size_t p = findMark(pos_, false, mark);
        if (p == kNone) return Result::End;
        sector.idOffset = p;
        p += 4;
        if (p >= data_.size() || data_[p] != kWrittenCrc) return Result::Malformed;
        ++p;
        sector.gap2 = 0;
        while (p + sector.gap2 < data_.size() && data_[p + sector.gap2] == kGapByte)
            ++sector.gap2;
        const size_t q = findMark(p, true, mark);
        if (q == kNone) return Result::Malformed;
        sector.dataMark = mark;
        sector.dataOffset = q;
        size_t n = 0;
        while (q + n < data_.size() && data_[q + n] != kWrittenCrc)
            ++n;
        if (q + n >= data_.size()) return Result::Malformed;
        sector.dataLength = n;
        pos_ = q + n + 1;
        return Result::Sector;
    }

  private:
    static constexpr size_t kNone = static_cast<size_t>(-1);

    static bool isMarkPrefix(uint8_t b) { return b == kMarkPrefix || b == kWrittenMarkPrefix; }

    size_t findMark(size_t pos, bool dataField, uint8_t& mark) const {
        int run = 0;
        while (pos < data_.size()) {
            const uint8_t b = data_[pos++];
            if (run == 3) {
                const bool wanted =
                    dataField ? (b == kDataMark || b == kDeletedDataMark) : b == kIdMark;
                if (wanted) {
                    mark = b;
                    return pos;
                }
                run = 0;
                continue;
            }
            run = isMarkPrefix(b) ? run + 1 : 0;
        }
        return kNone;
    }

    const std::array<uint8_t, TrackImages::kImageSize>& data_;
    size_t pos_ = 0;
};

} // namespace

uint16_t trackCrc(const uint8_t* bytes, size_t count) {
    uint16_t crc = 0;
    for (size_t i = 0; i < count; ++i) {
        crc = static_cast<uint16_t>(crc ^ (bytes[i] << 8));
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

uint8_t TrackImages::nextNoise() {
    const uint16_t s = noiseState;
    const uint16_t t = static_cast<uint16_t>(3u * s + 1u);
    const uint8_t out = static_cast<uint8_t>((t >> 8) + (s & 0xFF));
    noiseState = static_cast<uint16_t>((out << 8) | (t & 0xFF));
    return out;
}

size_t TrackImages::buildTrackImage(DiskDrives& drives) {
    drives.trackBufferStale = true;
    uint8_t* buffer = drives.trackBuffer.data();
    const int index = drives.selectedDrive;
    const DriveState& drive = drives.drive(index);
    const bool header = drive.diskType == DiskType::Header;

    const bool unformatted =
        header ? drives.headerSectorCount() == 0 : drive.headPosition >= drives.trackCount(index);
    if (unformatted) {
        for (size_t i = 0; i < kImageSize; ++i)
            buffer[i] = nextNoise();
        return kImageSize;
    }

    ImageWriter out(buffer);
    if (!header) {
        std::memcpy(copy_.data(), buffer, disk::kRawTrackSize);
        emitPreamble(out, kDefaultGap4a, kDefaultGap1);
        for (int j = 0; j < disk::kRawSectors; ++j) {
            const uint8_t id[4] = {drive.headPosition, 0, static_cast<uint8_t>(j + 1), 1};
            emitSectorHead(out, id, kDefaultGap2, false);
            const uint8_t* data = copy_.data() + static_cast<size_t>(j) * disk::kRawSectorSize;
            out.bytes(data, disk::kRawSectorSize);
            out.crc(trackCrc(data, disk::kRawSectorSize));
            out.fill(kGapByte, kDefaultGap3);
        }
    } else {
        // The records move to the end of the buffer and the image grows from
        // its start, eating the records as it converts them. A sector whose
        // image would run past the buffer's end or into a record not yet
        // converted ends the image there (the track reads cut short after the
        // last sector that fitted). The preamble is written last, in front of
        // the first sector, once nothing is left to read.
        const size_t loaded = std::min(drives.loadedLength(), disk::kTrackBufferSize);
        const size_t base = disk::kTrackBufferSize - loaded;
        SectorRecord first;
        if (!readSectorRecord(buffer, loaded, 0, first)) first = SectorRecord{};
        const size_t gap4a = first.gap4a ? first.gap4a : kDefaultGap4a;
        const size_t gap1 = first.gap1 ? first.gap1 : kDefaultGap1;
        const uint16_t count = first.sectorCount;
        std::memmove(buffer + base, buffer, loaded);

        const size_t preamble = gap4a + kSyncLength + 4 + gap1;
        size_t w = preamble;
        size_t r = base;
        for (unsigned k = 0; k < count; ++k) {
            SectorRecord rec;
            if (!readSectorRecord(buffer, disk::kTrackBufferSize, r, rec)) break;
            const size_t gap2 = rec.gap2 ? rec.gap2 : kDefaultGap2;
            const size_t gap3 = rec.gap3 ? rec.gap3 : gap3ForSizeCode(rec.sizeCode);
            const size_t size = kSectorOverhead + gap2 + rec.dataLength + gap3;
            const size_t nextRecord = std::min(rec.nextOffset(), disk::kTrackBufferSize);
            if (w + size > nextRecord) break;
            // The data move first (the regions may overlap); the sector's
            // head then goes in front of it, over bytes already read.
            const size_t dataAt = w + kSectorOverhead - 2 + gap2;
            std::memmove(buffer + dataAt, buffer + rec.dataOffset(), rec.dataLength);
            const uint8_t id[4] = {rec.cylinder, rec.head, rec.record, rec.sizeCode};
            out.seek(w);
            emitSectorHead(out, id, gap2, rec.deleted != 0);
            out.seek(dataAt + rec.dataLength);
            out.crc(trackCrc(buffer + dataAt, rec.dataLength));
            out.fill(kGapByte, gap3);
            w += size;
            r = rec.nextOffset();
        }
        out.seek(0);
        emitPreamble(out, gap4a, gap1);
        out.seek(w);
    }

    const size_t length = out.position();
    if (length < kImageSize) {
        std::memset(buffer + length, kGapByte, kImageSize - length);
        return kImageSize;
    }
    return length;
}

bool TrackImages::formatTrack(DiskDrives& drives) {
    drives.trackBufferStale = true;
    const int index = drives.selectedDrive;
    if (!drives.hasDisk(index)) return false;
    const DriveState& drive = drives.drive(index);
    uint8_t* buffer = drives.trackBuffer.data();
    std::memcpy(copy_.data(), buffer, kImageSize);

    // First pass: the stream must be well formed; count sectors and data.
    size_t sectors = 0;
    size_t dataTotal = 0;
    {
        WrittenTrackReader reader(copy_);
        WrittenSector s;
        for (;;) {
            const auto result = reader.next(s);
            if (result == WrittenTrackReader::Result::Malformed) return false;
            if (result == WrittenTrackReader::Result::End) break;
            ++sectors;
            dataTotal += s.dataLength;
        }
    }
    // A track without file space (beyond a raw image, or a header-image
    // track without data) is never written.
    if (drive.trackLength == 0) return false;

    WrittenTrackReader reader(copy_);
    WrittenSector s;
    size_t length = 0;
    if (drive.diskType != DiskType::Header) {
        if (sectors != static_cast<size_t>(disk::kRawSectors) || dataTotal != disk::kRawTrackSize)
            return false;
        // The sectors in the order found; their IDs are not used.
        std::memset(buffer, 0, disk::kRawTrackSize);
        for (int j = 0; j < disk::kRawSectors; ++j) {
            reader.next(s);
            std::memcpy(buffer + static_cast<size_t>(j) * disk::kRawSectorSize,
                        copy_.data() + s.dataOffset, std::min(s.dataLength, disk::kRawSectorSize));
        }
        length = disk::kRawTrackSize;
    } else {
        // A track with no sector would have to be stored as no track, which
        // only the track table can say; the table is never rewritten.
        if (sectors == 0 || dataTotal + SectorRecord::kHeaderSize * sectors > drive.trackLength)
            return false;
        for (size_t k = 0; k < sectors; ++k) {
            reader.next(s);
            uint8_t* rec = buffer + length;
            const uint8_t* id = copy_.data() + s.idOffset;
            const size_t n = std::min(s.dataLength, dataLengthForSizeCode(id[3]));
            std::memset(rec, 0, SectorRecord::kHeaderSize);
            rec[SectorRecord::kCylinder] = id[0];
            rec[SectorRecord::kHead] = id[1];
            rec[SectorRecord::kRecord] = id[2];
            rec[SectorRecord::kSizeCode] = id[3];
            putU16(rec + SectorRecord::kSectorCount, static_cast<uint16_t>(sectors));
            rec[SectorRecord::kDeleted] = s.dataMark == kDeletedDataMark ? 0x10 : 0x00;
            rec[SectorRecord::kGap2] = static_cast<uint8_t>(std::min<size_t>(s.gap2, 255));
            putU16(rec + SectorRecord::kDataLength, static_cast<uint16_t>(n));
            std::memcpy(rec + SectorRecord::kHeaderSize, copy_.data() + s.dataOffset, n);
            length += SectorRecord::kHeaderSize + n;
        }
    }
    return drives.writeImageRange(index, drive.trackFileOffset, buffer, length);
}

} // namespace kivrel
