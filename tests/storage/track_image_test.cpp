// SPDX-License-Identifier: GPL-3.0-or-later
// Raw track images: the CRC, read-track images of raw and header images,
// the noise of unformatted tracks, and formatting from a written track.
#include <gtest/gtest.h>

#include <cstring>

#include "disk_fixtures.h"
#include "foundation/bytes.h"
#include "storage/track_image.h"
#include "support/test_machine.h"

namespace kivrel {
namespace {

using test::makeHeaderImage;
using test::makeRawImage;
using test::rawByte;

// ---- an independent model of a read-track image

struct ImageSector {
    // Four ID bytes in the order the tests fill them (cylinder, head, record, size code);
    // expectedImage writes their CRC after them.
    std::array<uint8_t, 4> id{};
    std::vector<uint8_t> data;
    bool deleted = false;
    // Defaults that the tests override per sector: gap2 sits before the data mark and gap3 after
    // the data CRC.
    size_t gap2 = 22, gap3 = 54;
};

void append(std::vector<uint8_t>& v, uint8_t value, size_t n) {
    v.insert(v.end(), n, value);
}

// Builds the stream the controller should return for read track. It starts with gap4a, 12 zeros,
// C2 C2 C2 FC and gap1. Each sector then adds 12 zeros, A1 A1 A1 FE, the ID and its CRC, gap2, the
// data mark, the data and its CRC, and gap3. With default gaps and 256 data bytes, a sector takes
// 12+4+4+2+22+4+256+2+54 = 360 bytes.
std::vector<uint8_t> expectedImage(size_t gap4a, size_t gap1,
                                   const std::vector<ImageSector>& sectors) {
    std::vector<uint8_t> v;
    append(v, 0x4E, gap4a);
    append(v, 0x00, 12);
    v.insert(v.end(), {0xC2, 0xC2, 0xC2, 0xFC});
    append(v, 0x4E, gap1);
    for (const ImageSector& s : sectors) {
        append(v, 0x00, 12);
        v.insert(v.end(), {0xA1, 0xA1, 0xA1, 0xFE});
        v.insert(v.end(), s.id.begin(), s.id.end());
        const uint16_t idCrc = trackCrc(s.id.data(), 4);
        // CRC bytes go high byte first, here and after the data.
        v.insert(v.end(), {static_cast<uint8_t>(idCrc >> 8), static_cast<uint8_t>(idCrc)});
        append(v, 0x4E, s.gap2);
        // A deleted sector carries F8 as its fourth mark byte in place of FB.
        v.insert(v.end(), {0xA1, 0xA1, 0xA1, static_cast<uint8_t>(s.deleted ? 0xF8 : 0xFB)});
        v.insert(v.end(), s.data.begin(), s.data.end());
        const uint16_t crc = trackCrc(s.data.data(), s.data.size());
        v.insert(v.end(), {static_cast<uint8_t>(crc >> 8), static_cast<uint8_t>(crc)});
        append(v, 0x4E, s.gap3);
    }
    // Short images are padded with 4E to 6144 bytes, and longer ones are left uncut. For example,
    // 16 raw sectors end at 128 + 16*360 = 5888, so 256 gap bytes follow.
    if (v.size() < 6144) append(v, 0x4E, 6144 - v.size());
    return v;
}

// Models the bytes an unformatted track reads as. s is passed by reference, so successive calls
// continue one sequence. Tracing from s = 0x7F28: t = 0x7D79, out = 0x7D + 0x28 = 0xA5, and s
// becomes 0xA579.
std::vector<uint8_t> noise(uint16_t& s, size_t n) {
    std::vector<uint8_t> v;
    for (size_t i = 0; i < n; ++i) {
        const uint16_t t = static_cast<uint16_t>(3 * s + 1);
        const uint8_t out = static_cast<uint8_t>((t >> 8) + (s & 0xFF));
        s = static_cast<uint16_t>(out * 256 + (t & 0xFF));
        v.push_back(out);
    }
    return v;
}

// ---- written tracks for formatting

struct WrittenSector {
    std::array<uint8_t, 4> id{};
    std::vector<uint8_t> data;
    // A test sets this to F8 to get a record flagged as deleted in the header image.
    uint8_t dataMark = 0xFB;
    // Written before the ID mark and before the data mark; the raw cases are formatted with both
    // F5 and A1.
    uint8_t prefix = 0xF5;
    // Only the ID field takes this count; the data field always gets three prefix bytes.
    int idPrefixCount = 3;
    // These flags drop the F7 byte after the ID, the whole data field or the F7 after the data, to
    // build malformed tracks.
    bool idCrc = true;
    bool dataField = true;
    bool dataCrc = true;
    size_t gap2 = 22;
};

// Builds the 6144-byte stream a program writes to format a track, with one F7 wherever a CRC
// belongs. The stream starts with 80 gap bytes, 12 zeros, F6 F6 F6 FC and 50 gap bytes. A default
// sector spends 12+3+1+4+1+22+12+3+1+256+1+54 = 370 bytes.
std::vector<uint8_t> writtenTrack(const std::vector<WrittenSector>& sectors) {
    std::vector<uint8_t> v;
    append(v, 0x4E, 80);
    append(v, 0x00, 12);
    v.insert(v.end(), {0xF6, 0xF6, 0xF6, 0xFC});
    append(v, 0x4E, 50);
    for (const WrittenSector& s : sectors) {
        append(v, 0x00, 12);
        append(v, s.prefix, static_cast<size_t>(s.idPrefixCount));
        v.push_back(0xFE);
        v.insert(v.end(), s.id.begin(), s.id.end());
        if (s.idCrc) v.push_back(0xF7);
        append(v, 0x4E, s.gap2);
        append(v, 0x00, 12);
        if (s.dataField) {
            append(v, s.prefix, 3);
            v.push_back(s.dataMark);
            v.insert(v.end(), s.data.begin(), s.data.end());
            if (s.dataCrc) v.push_back(0xF7);
        }
        append(v, 0x4E, 54);
    }
    // resize both pads and cuts. Sixteen sectors end at 146 + 16*370 = 6066, while seventeen would
    // need 6436, so the seventeenth is cut off inside its data.
    v.resize(6144, 0x4E);
    return v;
}

// Records run from count down to 1, each filled with fill + r; with fill 0x20, record 16 holds
// 0x30 bytes.
std::vector<WrittenSector> rawTrackSectors(uint8_t cylinder, int count, uint8_t fill) {
    std::vector<WrittenSector> sectors;
    for (int r = count; r >= 1; --r) { // in falling order: the IDs are not used
        WrittenSector s;
        s.id = {cylinder, 0, static_cast<uint8_t>(r), 1};
        s.data.assign(256, static_cast<uint8_t>(fill + r));
        sectors.push_back(s);
    }
    return sectors;
}

class TrackImageTest : public ::testing::Test {
  protected:
    Fdc& fdc() { return tm->fdc; }
    DiskDrives& drives() { return tm->fdc.drives(); }
    // The host keeps its copy of the image; returns the drive.
    int insert(int drive, const std::string& name, const std::vector<uint8_t>& bytes) {
        // The host's copy is kept apart from the drive's own image, so tests can check that both
        // change, or both stay, after a format.
        disks.images[static_cast<size_t>(drive)] = bytes;
        EXPECT_EQ(drives().insertDisk(drive, {bytes, name}, false), DiskInsertResult::Inserted);
        return drive;
    }
    // What the host holds of a drive's disk.
    const std::vector<uint8_t>& hostImage(int drive) const {
        return disks.images[static_cast<size_t>(drive)];
    }
    // Sets the selected drive's head directly and loads that cylinder's track into the buffer,
    // without any seek through the ports.
    void placeHead(uint8_t cylinder) {
        drives().drive(drives().selectedDrive).headPosition = cylinder;
        drives().loadTrack(drives().selectedDrive);
    }
    // Read track through the ports; returns the bytes and checks the end.
    std::vector<uint8_t> readTrack() {
        // Writes 0xE0 to port 0x30, then takes bytes from port 0x33 for as long as bit 0x02 of
        // port 0x30 stays set.
        tm->portWrite(0x30, 0xE0);
        std::vector<uint8_t> bytes;
        while (tm->portRead(0x30) & 0x02)
            bytes.push_back(tm->portRead(0x33));
        EXPECT_EQ(fdc().statusRegister, 0x04);
        EXPECT_FALSE(drives().trackBufferStale); // the track is back in the buffer
        return bytes;
    }
    bool format(const std::vector<uint8_t>& stream) {
        // Copies exactly 6144 bytes, so the stream must be at least that long; writtenTrack always
        // returns 6144.
        std::memcpy(drives().trackBuffer.data(), stream.data(), 6144);
        return fdc().trackImages().formatTrack(drives());
    }

    // disks is declared before tm, so it is built first; tm's initializer stores its address in
    // the services.
    test::HostDisks disks;
    test::TestMachine tm{[this] {
        test::TestServices s;
        s.disks = &disks;
        return s;
    }()};
};

// "123456789" gives 0x31C3, the known CRC-16/XMODEM check value, and empty input gives 0.
TEST(TrackCrc, IsCrc16Xmodem) {
    const char* check = "123456789";
    EXPECT_EQ(trackCrc(reinterpret_cast<const uint8_t*>(check), 9), 0x31C3);
    EXPECT_EQ(trackCrc(nullptr, 0), 0);
    const uint8_t id[4] = {0x00, 0x00, 0x01, 0x01};
    EXPECT_EQ(trackCrc(id, 4), 0x2310);
}

TEST_F(TrackImageTest, ReadTrackOfARawImage) {
    insert(0, "raw.1dd", makeRawImage(80));
    placeHead(3);
    std::vector<ImageSector> sectors;
    for (int r = 1; r <= 16; ++r) {
        ImageSector s;
        s.id = {3, 0, static_cast<uint8_t>(r), 1};
        for (int i = 0; i < 256; ++i)
            s.data.push_back(rawByte(3, r, i));
        sectors.push_back(s);
    }
    const std::vector<uint8_t> image = readTrack();
    EXPECT_EQ(image, expectedImage(80, 32, sectors));
    ASSERT_EQ(image.size(), 6144u);
    const std::vector<uint8_t> start = {0x00, 0xA1, 0xA1, 0xA1, 0xFE, 3, 0, 1, 1};
    // The lead-in is 80+12+4+32 = 128 bytes; adding 11 of the first sector's 12 sync zeros puts
    // its last zero at 139.
    EXPECT_TRUE(std::equal(start.begin(), start.end(), image.begin() + 139));
    // Sectors read normally afterwards.
    tm->portWrite(0x31, 3);
    tm->portWrite(0x32, 2);
    tm->portWrite(0x30, 0x80);
    EXPECT_EQ(tm->portRead(0x33), rawByte(3, 2, 0));
}

TEST_F(TrackImageTest, UnformattedTracksReadAsNoiseThatRunsOnFromReadToRead) {
    // This image has 70 cylinders, so the head at cylinder 72 finds no track.
    insert(0, "raw70.1dd", makeRawImage(70));
    test::HeaderImageSpec spec;
    spec.tracks[0] = test::standardTrack(0, 1);
    insert(1, "hdr.d88", makeHeaderImage(spec).bytes);
    // The model's seed must equal the controller's noise state when the test starts.
    uint16_t state = 0x7F28;
    placeHead(72);
    EXPECT_EQ(readTrack(), noise(state, 6144));
    EXPECT_EQ(readTrack(), noise(state, 6144));
    // The following placeHead and read go to the header image; its missing track 9 continues the
    // same noise sequence.
    tm->portWrite(0x34, 1);
    placeHead(9); // no such track in the header image
    EXPECT_EQ(readTrack(), noise(state, 6144));
    // After 3*6144 bytes, the model's state must equal the controller's, which shows the sequence
    // never restarted.
    EXPECT_EQ(fdc().trackImages().noiseState, state);
}

TEST_F(TrackImageTest, ReadTrackOfAHeaderImageUsesItsGapsMarksAndSizes) {
    test::HeaderImageSpec spec;
    std::vector<test::SectorSpec> track;
    for (uint8_t n : {0, 1, 2, 3, 6}) {
        test::SectorSpec s;
        s.cylinder = 2;
        s.head = 1;
        s.record = static_cast<uint8_t>(10 + n);
        s.sizeCode = n;
        // Size code 6 gets only 40 bytes and the others 100 + n, so the data length need not match
        // the size code.
        s.data.assign(n == 6 ? 40 : 100u + n, static_cast<uint8_t>(0x60 + n));
        track.push_back(s);
    }
    // Only the first record's gap4a and gap1 shape the lead-in, hence expectedImage(10, 5, ...).
    track[0].gap4a = 10; // first record: GAP4a and GAP1
    track[0].gap1 = 5;
    track[1].gap2 = 3;
    // Any nonzero deleted value must turn into the F8 mark.
    track[1].deleted = 0x10;
    track[2].gap3 = 7;
    spec.tracks[2] = track;
    insert(0, "hdr.d88", makeHeaderImage(spec).bytes);
    placeHead(2);

    std::vector<ImageSector> sectors;
    // Default gap3 by size code; codes above 4 use the last entry, so code 6 also gets 116.
    const size_t gap3ByN[] = {27, 54, 84, 116, 116};
    for (const test::SectorSpec& s : track) {
        ImageSector e;
        e.id = {s.cylinder, s.head, s.record, s.sizeCode};
        e.data = s.data;
        e.deleted = s.deleted != 0;
        // A zero gap in the record means the default is used: 22 for gap2.
        e.gap2 = s.gap2 ? s.gap2 : 22;
        e.gap3 = s.gap3 ? s.gap3 : gap3ByN[std::min<int>(s.sizeCode, 4)];
        sectors.push_back(e);
    }
    EXPECT_EQ(readTrack(), expectedImage(10, 5, sectors));
}

// A header-image track whose read-track image does not fit is cut after the
// last sector that fits in front of the records not yet converted.
TEST_F(TrackImageTest, OverfullHeaderTrackIsCutAfterTheLastSectorThatFits) {
    struct Case {
        const char* what;
        int sectors;
        size_t shown;
    };
    const std::vector<Case> cases = {
        {"12 sectors of 1024 bytes: 11 fit", 12, 11},
        {"16 sectors of 1024 bytes, cut by the buffer: none fits", 16, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::HeaderImageSpec spec;
        // Size code 3, as the expected IDs below show.
        spec.tracks[0] = test::standardTrack(0, c.sectors, 3);
        insert(0, "big.d88", makeHeaderImage(spec).bytes);
        placeHead(0);
        std::vector<ImageSector> sectors;
        for (size_t k = 0; k < c.shown; ++k) {
            ImageSector e;
            e.id = {0, 0, static_cast<uint8_t>(k + 1), 3};
            e.data = spec.tracks[0][k].data;
            // 116 is the default gap3 for size code 3 in gap3ByN.
            e.gap3 = 116;
            sectors.push_back(e);
        }
        // With shown at 0, the expected image is only the 128-byte lead-in padded to 6144 with gap
        // bytes.
        EXPECT_EQ(readTrack(), expectedImage(80, 32, sectors));
    }
}

TEST_F(TrackImageTest, FormattingARawTrack) {
    std::vector<WrittenSector> a1 = rawTrackSectors(5, 16, 0x20);
    for (auto& s : a1)
        s.prefix = 0xA1;
    std::vector<WrittenSector> fourPrefixes = rawTrackSectors(5, 16, 0x20);
    fourPrefixes[3].idPrefixCount = 4; // A1 A1 A1 A1 FE is no ID mark
    std::vector<WrittenSector> noIdCrc = rawTrackSectors(5, 16, 0x20);
    noIdCrc[7].idCrc = false;
    std::vector<WrittenSector> noDataMark = rawTrackSectors(5, 16, 0x20);
    noDataMark.back().dataField = false;
    std::vector<WrittenSector> openData = rawTrackSectors(5, 16, 0x20);
    openData.back().dataCrc = false;
    std::vector<WrittenSector> uneven = rawTrackSectors(5, 16, 0x20);
    // Cutting one sector to 255 bytes leaves 4095 data bytes, not 16*256 = 4096.
    uneven[0].data.resize(255);
    struct Case {
        const char* what;
        std::vector<WrittenSector> sectors;
        bool formatted;
    };
    const std::vector<Case> cases = {
        {"16 sectors with F5", rawTrackSectors(5, 16, 0x20), true},
        {"16 sectors with A1", a1, true},
        {"15 sectors", rawTrackSectors(5, 15, 0x20), false},
        {"17 sectors", rawTrackSectors(5, 17, 0x20), false},
        {"a fourth mark prefix hides an ID", fourPrefixes, false},
        {"ID without its CRC byte", noIdCrc, false},
        {"ID without a data field", noDataMark, false},
        {"data running to the end", openData, false},
        {"4,095 data bytes", uneven, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh raw image at cylinder 5, so no case sees another's writes.
        const int drive = insert(0, "raw.1dd", makeRawImage(80));
        placeHead(5);
        const std::vector<uint8_t> before = hostImage(drive);
        EXPECT_EQ(format(writtenTrack(c.sectors)), c.formatted);
        // The buffer is marked stale after every format attempt, whether or not it was accepted.
        EXPECT_TRUE(drives().trackBufferStale);
        if (!c.formatted) {
            // A refused format leaves both the host copy and the drive's image exactly as before.
            EXPECT_EQ(hostImage(drive), before);
            EXPECT_EQ(drives().drive(drive).image, before);
            continue;
        }
        std::vector<uint8_t> expected = makeRawImage(80);
        for (int j = 0; j < 16; ++j) // in the order found: records 16, 15, ...
            std::memset(expected.data() + 5 * 4096 + j * 256, 0x20 + 16 - j, 256);
        EXPECT_EQ(hostImage(drive), expected);
        EXPECT_EQ(drives().drive(drive).image, expected);
    }
}

TEST_F(TrackImageTest, FormattingAHeaderTrack) {
    test::HeaderImageSpec spec;
    spec.tracks[0] = test::standardTrack(0, 7);
    spec.tracks[1] = test::standardTrack(1, 16);
    const auto original = makeHeaderImage(spec);
    const uint32_t track0 = original.trackOffsets.at(0);
    // Seven records of 16 header bytes plus 256 data bytes, 272 bytes each.
    const uint32_t trackLength = 7 * 272;

    std::vector<WrittenSector> three;
    for (int r = 1; r <= 3; ++r) {
        WrittenSector s;
        // The IDs are on head 1 with records 2, 4 and 6; the third has size code 0 and only 200
        // data bytes.
        s.id = {0, 1, static_cast<uint8_t>(r * 2), static_cast<uint8_t>(r == 3 ? 0 : 1)};
        s.data.assign(r == 3 ? 200 : 256, static_cast<uint8_t>(0x70 + r));
        s.gap2 = 20 + r;
        s.dataMark = r == 2 ? 0xF8 : 0xFB;
        three.push_back(s);
    }
    const int drive = insert(0, "hdr.d88", original.bytes);
    placeHead(0);
    ASSERT_TRUE(format(writtenTrack(three)));
    // Three records in place of the old ones; the rest of the old track stays.
    std::vector<uint8_t> expected = original.bytes;
    size_t at = track0;
    for (int r = 1; r <= 3; ++r) {
        const WrittenSector& s = three[static_cast<size_t>(r - 1)];
        // Record 3 brings 200 bytes, but size code 0 keeps only the first 128.
        const size_t n = r == 3 ? 128 : 256; // size code 0 holds 128 bytes
        // The expected record header starts with the ID bytes. Byte 7 holds 0x10 for the record
        // written with F8, byte 11 holds its gap2, and bytes 14 and 15 hold the data length, low
        // byte first.
        uint8_t h[16] = {0,
                         1,
                         static_cast<uint8_t>(r * 2),
                         s.id[3],
                         3,
                         0,
                         0,
                         static_cast<uint8_t>(r == 2 ? 0x10 : 0),
                         0,
                         0,
                         0,
                         static_cast<uint8_t>(20 + r),
                         0,
                         0,
                         static_cast<uint8_t>(n),
                         static_cast<uint8_t>(n >> 8)};
        std::memcpy(expected.data() + at, h, 16);
        std::memset(expected.data() + at + 16, 0x70 + r, n);
        // The new records take 272 + 272 + 144 = 688 of the old 1904 bytes; bytes past 688 keep
        // their old values.
        at += 16 + n;
    }
    EXPECT_EQ(hostImage(drive), expected);

    // The controller reads the new track back.
    drives().loadTrack(0);
    EXPECT_EQ(drives().headerSectorCount(), 3);

    // More sectors than the old track had room for, or none: refused.
    const std::vector<uint8_t> before = hostImage(drive);
    std::vector<WrittenSector> eight;
    for (int r = 1; r <= 7; ++r)
        eight.push_back(three[0]);
    eight.push_back(three[2]);
    // Eight records bring 7*(16+256)+16+200 = 2120 written bytes, more than the 1904 the old track
    // holds.
    ASSERT_GT(7 * (16 + 256) + 16 + 200, static_cast<int>(trackLength));
    EXPECT_FALSE(format(writtenTrack(eight)));
    // A track with no sectors at all is refused as well, and neither refusal changes either copy.
    EXPECT_FALSE(format(writtenTrack({})));
    EXPECT_EQ(hostImage(drive), before);
    EXPECT_EQ(drives().drive(drive).image, before);
}

} // namespace
} // namespace kivrel
