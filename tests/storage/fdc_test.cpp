// SPDX-License-Identifier: GPL-3.0-or-later
// The floppy disk controller through its ports: status bits, sector search,
// timing, write safety, the state block, and drive activity.
#include <gtest/gtest.h>

#include "disk_fixtures.h"
#include "foundation/bytes.h"
#include "storage/track_image.h"
#include "support/test_machine.h"

namespace kivrel {
namespace {

using test::makeHeaderImage;
using test::makeRawImage;
using test::rawByte;

constexpr uint8_t kStatus = 0x30, kTrack = 0x31, kSector = 0x32, kData = 0x33, kSelect = 0x34;

class FdcTest : public ::testing::Test {
  public: // the case tables call the helpers
    FdcTest() : tm(services()) {}
    test::TestServices services() {
        test::TestServices s;
        s.disks = &disks;
        return s;
    }
    Fdc& fdc() { return tm->fdc; }
    DiskDrives& drives() { return tm->fdc.drives(); }
    void out(uint8_t port, uint8_t value) { tm->portWrite(port, value); }
    uint8_t in(uint8_t port) { return tm->portRead(port); }
    // Writes a command and returns the status it left (without a status read).
    uint8_t command(uint8_t value) {
        out(kStatus, value);
        return fdc().statusRegister;
    }
    // The host keeps its copy of the image, the drive gets its own.
    std::string insert(int drive, const std::string& name, const std::vector<uint8_t>& bytes,
                       bool protect = false) {
        disks.images[static_cast<size_t>(drive)] = bytes;
        EXPECT_EQ(drives().insertDisk(drive, {bytes, name}, protect), DiskInsertResult::Inserted);
        return name;
    }
    // Restore, then seek: the head and the track register end on cylinder.
    void seekTo(uint8_t cylinder) {
        command(0x00);
        in(kStatus);
        out(kData, cylinder);
        command(0x10);
        in(kStatus);
    }
    // The head put straight on a cylinder and its track loaded, with no
    // status read that would turn the disk.
    void placeHead(int drive, uint8_t cylinder) {
        drives().drive(drive).headPosition = cylinder;
        drives().loadTrack(drive);
    }
    // Reads while the controller requests data and no data was lost.
    std::vector<uint8_t> readBytes() {
        std::vector<uint8_t> bytes;
        for (;;) {
            const uint8_t s = in(kStatus);
            if (!(s & 0x02) || (s & 0x04)) return bytes;
            bytes.push_back(in(kData));
        }
    }
    // Writes value, value+1, ... while the controller requests data; returns the count.
    size_t writeBytes(uint8_t value) {
        size_t n = 0;
        for (;;) {
            const uint8_t s = in(kStatus);
            if (!(s & 0x02) || (s & 0x04)) return n;
            out(kData, static_cast<uint8_t>(value + n++));
        }
    }
    void advance(uint32_t cycles) { tm->counters.cycleCount += cycles; }

    test::HostDisks disks;
    test::TestMachine tm;
};

// The header image used by several tests: track 0 standard; track 1 with
// odd records; track 2 missing; track 3 with 512-byte sectors.
test::HeaderImageSpec oddSpec() {
    test::HeaderImageSpec spec;
    spec.tracks[0] = test::standardTrack(0, 16);
    auto sector = [](uint8_t c, uint8_t h, uint8_t r, uint8_t fill, size_t n = 256) {
        test::SectorSpec s;
        s.cylinder = c;
        s.head = h;
        s.record = r;
        s.data.assign(n, fill);
        return s;
    };
    std::vector<test::SectorSpec> t1;
    t1.push_back(sector(1, 0, 3, 0x31));
    t1.push_back(sector(1, 1, 3, 0x13)); // the same record on side 1
    t1.push_back(sector(1, 0, 7, 0x37));
    t1.back().deleted = 0x10;
    t1.push_back(sector(1, 0, 9, 0x39));
    t1.back().status = 0xB0; // data CRC error
    t1.push_back(sector(1, 0, 4, 0x34));
    t1.back().status = 0xA0; // ID CRC error
    t1.push_back(sector(1, 0, 5, 0x35));
    t1.back().density = 0x40;               // single density: never found
    t1.push_back(sector(9, 0, 6, 0x96));    // a foreign cylinder number
    t1.push_back(sector(1, 0, 8, 0x38, 0)); // no data bytes
    spec.tracks[1] = t1;
    spec.tracks[3] = test::standardTrack(3, 2, 2);
    return spec;
}

TEST_F(FdcTest, StatusReadsAfterARestoreShowTrack0AndTheIndexPulse) {
    insert(0, "raw.1dd", makeRawImage(80));
    seekTo(5);
    // The restore moves the head and reloads the track, so the rotation
    // starts at 0: the command's own status shows the index pulse.
    EXPECT_EQ(command(0x08), 0x01 | 0x02 | 0x04 | 0x20);
    // Busy clears at the first read; the index pulse then comes every 16th
    // read for a raw image.
    for (int read = 1; read <= 40; ++read) {
        SCOPED_TRACE(read);
        EXPECT_EQ(in(kStatus), (read % 16 == 0 ? 0x02 : 0x00) | 0x04 | 0x20);
    }
    // A header-image track of 2 sectors passes the index every 2nd read.
    insert(0, "hdr.d88", makeHeaderImage(oddSpec()).bytes);
    seekTo(3);
    for (int read = 1; read <= 6; ++read)
        EXPECT_EQ(in(kStatus), read % 2 == 1 ? 0x02 : 0x00);
}

TEST_F(FdcTest, Port34ReadsBusyOnceAfterARestore) {
    insert(0, "raw.1dd", makeRawImage(80));
    command(0x00);
    EXPECT_EQ(in(kSelect), 0x00);
    EXPECT_EQ(in(kSelect), 0x80);
    EXPECT_EQ(in(kStatus)&0x01, 0);
}

TEST_F(FdcTest, ErrorsWithoutADiskAndOnAProtectedDisk) {
    struct Case {
        uint8_t command;
        uint8_t empty;   // status without a disk
        uint8_t protect; // status on a write-protected disk
    };
    const std::vector<Case> cases = {
        {0x00, 0xC4, 0x47}, // restore (at the index: the track was just loaded)
        {0x10, 0xC4, 0x47}, // seek
        {0x80, 0x80, 0x03}, // read sector
        {0xA0, 0xC0, 0x40}, // write sector
        {0xC0, 0x80, 0x03}, // read address
        {0xE0, 0x80, 0x03}, // read track
        {0xF0, 0xC0, 0x40}, // write track
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        drives().ejectDisk(0);
        out(kTrack, 0);
        out(kSector, 1);
        out(kData, 0);
        EXPECT_EQ(command(c.command), c.empty);
        EXPECT_EQ(fdc().accessState(0), Fdc::Access::Idle);
        insert(0, "p.1dd", makeRawImage(80), true);
        out(kData, 0);
        EXPECT_EQ(command(c.command), c.protect);
        command(0xD0);
    }
    // A drive number from a snapshot that no drive answers to: not ready only.
    FdcState block = fdc().blockState();
    block.selectedDrive = 2;
    fdc().applyBlockState(block);
    EXPECT_EQ(command(0x00), 0x80);
    EXPECT_EQ(in(kStatus), 0x80);
    EXPECT_EQ(in(kSelect), 0x80);
}

TEST_F(FdcTest, SectorSearch) {
    const std::vector<uint8_t> raw = makeRawImage(80);
    const std::vector<uint8_t> hdr = makeHeaderImage(oddSpec()).bytes;
    struct Case {
        const char* what;
        const std::vector<uint8_t>* image;
        uint8_t cylinder, trackRegister, sector, command;
        uint8_t status; // right after the command
        size_t bytes;   // data bytes the sector gives
        uint8_t first;  // its first byte
    };
    const std::vector<Case> cases = {
        {"raw sector 1", &raw, 2, 2, 1, 0x80, 0x03, 256, rawByte(2, 1, 0)},
        {"raw sector 16", &raw, 2, 2, 16, 0x80, 0x03, 256, rawByte(2, 16, 0)},
        {"raw sector 17", &raw, 2, 2, 17, 0x80, 0x10, 0, 0},
        {"raw sector 0", &raw, 2, 2, 0, 0x80, 0x10, 0, 0},
        {"raw, track register off the head", &raw, 2, 3, 1, 0x80, 0x10, 0, 0},
        {"raw, compare side 1", &raw, 2, 2, 1, 0x8A, 0x10, 0, 0},
        {"raw, compare side 0", &raw, 2, 2, 1, 0x82, 0x03, 256, rawByte(2, 1, 0)},
        {"raw, side 1 without compare", &raw, 2, 2, 1, 0x88, 0x03, 256, rawByte(2, 1, 0)},
        {"header, first match wins", &hdr, 1, 1, 3, 0x80, 0x03, 256, 0x31},
        {"header, compare side 1", &hdr, 1, 1, 3, 0x8A, 0x03, 256, 0x13},
        {"header, deleted mark", &hdr, 1, 1, 7, 0x80, 0x23, 256, 0x37},
        {"header, data CRC error", &hdr, 1, 1, 9, 0x80, 0x0B, 256, 0x39},
        {"header, ID CRC error does not matter here", &hdr, 1, 1, 4, 0x80, 0x03, 256, 0x34},
        {"header, single density", &hdr, 1, 1, 5, 0x80, 0x10, 0, 0},
        {"header, the record's cylinder counts", &hdr, 1, 9, 6, 0x80, 0x03, 256, 0x96},
        {"header, head position does not", &hdr, 1, 1, 6, 0x80, 0x10, 0, 0},
        {"header, sector without data", &hdr, 1, 1, 8, 0x80, 0x00, 0, 0},
        {"header, missing track", &hdr, 2, 2, 1, 0x80, 0x10, 0, 0},
        {"header, 512-byte sector", &hdr, 3, 3, 2, 0x80, 0x03, 512, rawByte(3, 2, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        insert(0, "disk", *c.image);
        seekTo(c.cylinder);
        out(kTrack, c.trackRegister);
        out(kSector, c.sector);
        EXPECT_EQ(command(c.command), c.status);
        const std::vector<uint8_t> bytes = readBytes();
        EXPECT_EQ(bytes.size(), c.bytes);
        if (!bytes.empty()) {
            EXPECT_EQ(bytes[0], c.first);
        }
        EXPECT_EQ(fdc().accessState(0), Fdc::Access::Idle);
    }
}

TEST_F(FdcTest, LongSectorDropsBusyAfterThe257thByteButRequestsDataToTheEnd) {
    insert(0, "hdr.d88", makeHeaderImage(oddSpec()).bytes);
    seekTo(3);
    out(kSector, 1);
    command(0x80);
    for (int n = 1; n <= 512; ++n) {
        in(kData);
        const uint8_t expected = n == 512 ? 0x00 : n >= 257 ? 0x02 : 0x03;
        ASSERT_EQ(in(kStatus), expected) << n;
    }
}

TEST_F(FdcTest, MultiSectorReadRunsToTheEndOfTheTrack) {
    insert(0, "raw.1dd", makeRawImage(80));
    seekTo(4);
    out(kSector, 14);
    command(0x90);
    const std::vector<uint8_t> bytes = readBytes();
    ASSERT_EQ(bytes.size(), 3u * 256);
    EXPECT_EQ(bytes[0], rawByte(4, 14, 0));
    EXPECT_EQ(bytes[2 * 256 + 255], rawByte(4, 16, 255));
    EXPECT_EQ(fdc().statusRegister, 0x10);
    EXPECT_EQ(fdc().sectorRegister, 17);
}

TEST_F(FdcTest, LostDataAfter200CyclesFromTheCommand400AfterAReadAnd500AfterAWrite) {
    insert(0, "raw.1dd", makeRawImage(80));
    struct Case {
        const char* what;
        uint8_t command;
        int bytesFirst; // bytes moved before the wait
        uint32_t wait;
        bool lost;
    };
    const std::vector<Case> cases = {
        {"read, 199 cycles after the command", 0x80, 0, 199, false},
        {"read, 200 cycles after the command", 0x80, 0, 200, true},
        {"read, 399 cycles after a byte", 0x80, 1, 399, false},
        {"read, 400 cycles after a byte", 0x80, 1, 400, true},
        {"write, 200 cycles after the command", 0xA0, 0, 200, true},
        {"write, 499 cycles after a byte", 0xA0, 1, 499, false},
        {"write, 500 cycles after a byte", 0xA0, 1, 500, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> before = disks.images[0];
        out(kSector, 1);
        command(c.command);
        for (int i = 0; i < c.bytesFirst; ++i) {
            if (c.command == 0x80)
                in(kData);
            else
                out(kData, 0xEE);
        }
        advance(c.wait);
        const uint8_t status = in(kStatus);
        EXPECT_EQ((status & 0x04) != 0, c.lost);
        EXPECT_EQ(fdc().transferActive(), !c.lost);
        if (c.lost) {
            EXPECT_EQ(status & 0x01, 0); // busy dropped, the transfer is over
            const uint8_t data = fdc().dataRegister;
            EXPECT_EQ(in(kData), data);
            out(kData, 0x55); // nothing reaches the image any more
            EXPECT_EQ(disks.images[0], before);
            EXPECT_EQ(drives().drive(0).image, before);
        }
        command(0xD0);
    }
}

TEST_F(FdcTest, ReadAddressFollowsTheRotation) {
    insert(0, "raw.1dd", makeRawImage(80));
    placeHead(0, 6);
    std::vector<uint8_t> records;
    for (int i = 0; i < 17; ++i) {
        command(0xC0);
        const std::vector<uint8_t> id = readBytes();
        ASSERT_EQ(id.size(), 6u);
        EXPECT_EQ(id[0], 6);
        EXPECT_EQ(id[1], 0);
        EXPECT_EQ(id[3], 1);
        EXPECT_EQ(id[4] << 8 | id[5], trackCrc(id.data(), 4));
        records.push_back(id[2]);
    }
    const std::vector<uint8_t> expected = {2,  3,  4,  5,  6,  7,  8, 9, 10,
                                           11, 12, 13, 14, 15, 16, 1, 2};
    EXPECT_EQ(records, expected);
    EXPECT_EQ(fdc().sectorRegister, 6);

    // Header images: the records in file order, the ID CRC error flag with them.
    insert(0, "odd.d88", makeHeaderImage(oddSpec()).bytes);
    placeHead(0, 1);
    std::vector<std::pair<uint8_t, uint8_t>> seen;
    for (int i = 0; i < 9; ++i) {
        const uint8_t status = command(0xC0);
        const std::vector<uint8_t> id = readBytes();
        ASSERT_EQ(id.size(), 6u);
        seen.emplace_back(id[2], status);
    }
    const std::vector<std::pair<uint8_t, uint8_t>> order = {{3, 0x03}, {7, 0x03}, {9, 0x03},
                                                            {4, 0x0B}, {5, 0x03}, {6, 0x03},
                                                            {8, 0x03}, {3, 0x03}, {3, 0x03}};
    EXPECT_EQ(seen, order);

    // A track without sectors has no address to read.
    seekTo(2);
    EXPECT_EQ(command(0xC0), 0x10);
}

TEST_F(FdcTest, SeekTargets) {
    insert(0, "raw.1dd", makeRawImage(80));
    struct Case {
        uint8_t head, trackRegister, data, command;
        uint8_t headAfter, directionAfter;
        bool seekError;
    };
    const std::vector<Case> cases = {
        {0, 0, 90, 0x10, 81, 0, false}, // no further than cylinder 81
        {10, 10, 20, 0x10, 20, 0, false}, {10, 10, 4, 0x10, 4, 1, false},
        {10, 20, 0, 0x10, 0, 1, false},   // below cylinder 0 stops at 0
        {10, 12, 15, 0x10, 13, 0, false}, // relative to the track register
        {10, 12, 15, 0x14, 15, 0, true},  // verify: the register is corrected first
        {10, 10, 10, 0x14, 10, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << int(c.head) << " " << int(c.trackRegister) << " " << int(c.data));
        drives().drive(0).headPosition = c.head;
        out(kTrack, c.trackRegister);
        out(kData, c.data);
        const uint8_t status = command(c.command);
        EXPECT_EQ(drives().drive(0).headPosition, c.headAfter);
        EXPECT_EQ(fdc().trackRegister, c.headAfter);
        EXPECT_EQ(fdc().stepDirection, c.directionAfter);
        EXPECT_EQ((status & 0x10) != 0, c.seekError);
        in(kStatus);
    }
    // Steps stop at 81 and 0; the track register follows only with bit 4.
    drives().drive(0).headPosition = 80;
    out(kTrack, 7);
    command(0x40);
    command(0x40);
    EXPECT_EQ(drives().drive(0).headPosition, 81);
    EXPECT_EQ(fdc().trackRegister, 7);
    command(0x50);
    EXPECT_EQ(fdc().trackRegister, 81);
    command(0x70);
    EXPECT_EQ(drives().drive(0).headPosition, 80);
    command(0x20); // step: the way of the last step
    EXPECT_EQ(drives().drive(0).headPosition, 79);
    drives().drive(0).headPosition = 0;
    EXPECT_EQ(command(0x64) & 0x14, 0x14); // verify against register 80: seek error; still at 0
    EXPECT_EQ(drives().drive(0).headPosition, 0);
}

TEST_F(FdcTest, TracksWithoutFileSpaceAreNeverWritten) {
    const std::string raw = insert(0, "raw70.1dd", makeRawImage(70));
    const std::string hdr = insert(1, "odd.d88", makeHeaderImage(oddSpec()).bytes);
    const std::vector<uint8_t> rawBefore = disks.images[0], hdrBefore = disks.images[1];
    struct Case {
        const char* what;
        uint8_t drive, cylinder, command;
        size_t bytes;
    };
    const std::vector<Case> cases = {
        {"sector beyond a 70-track image", 0, 75, 0xA0, 256},
        {"sectors beyond the image, multiple: the chain stops at the fault", 0, 75, 0xB0, 256},
        {"track beyond a 70-track image", 0, 75, 0xF0, 6144},
        {"missing header-image track", 1, 2, 0xF0, 6144},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        out(kSelect, c.drive);
        seekTo(c.cylinder);
        out(kSector, 1);
        command(c.command);
        EXPECT_EQ(writeBytes(0x11), c.bytes);
        EXPECT_EQ(fdc().statusRegister, 0x20);
        EXPECT_EQ(fdc().accessState(c.drive), Fdc::Access::Idle);
    }
    EXPECT_EQ(disks.writes, 0);
    EXPECT_EQ(drives().drive(0).image, rawBefore);
    EXPECT_EQ(drives().drive(1).image, hdrBefore);
    // Reading there is fine: zeros.
    out(kSelect, 0);
    out(kTrack, 75);
    out(kSector, 3);
    command(0x80);
    EXPECT_EQ(readBytes(), std::vector<uint8_t>(256, 0));
}

TEST_F(FdcTest, WrittenSectorGoesToItsPlaceInTheFileAndNowhereElse) {
    const std::string raw = insert(0, "raw.1dd", makeRawImage(80));
    const std::string hdr = insert(1, "odd.d88", makeHeaderImage(oddSpec()).bytes);
    seekTo(7);
    out(kSector, 16);
    command(0xA0);
    EXPECT_EQ(writeBytes(0x80), 256u);
    EXPECT_EQ(fdc().statusRegister, 0x00);
    std::vector<uint8_t> expected = makeRawImage(80);
    for (int i = 0; i < 256; ++i)
        expected[7 * 4096 + 15 * 256 + i] = static_cast<uint8_t>(0x80 + i);
    EXPECT_EQ(disks.images[0], expected);
    EXPECT_EQ(drives().drive(0).image, expected);

    // Header image: a multi-sector write over records 3 and 4 of track 1
    // writes their data fields; record 5 is missing, which ends the chain.
    out(kSelect, 1);
    seekTo(1);
    out(kSector, 3);
    command(0xB0);
    EXPECT_EQ(writeBytes(0x00), 512u);
    EXPECT_EQ(fdc().statusRegister, 0x10);
    auto image = makeHeaderImage(oddSpec());
    const uint32_t t1 = image.trackOffsets.at(1);
    for (int i = 0; i < 256; ++i) {
        image.bytes[t1 + 16 + i] = static_cast<uint8_t>(i);                 // record 3
        image.bytes[t1 + 4 * 272 + 16 + i] = static_cast<uint8_t>(256 + i); // record 4
    }
    EXPECT_EQ(disks.images[1], image.bytes);
    EXPECT_EQ(drives().drive(1).image, image.bytes);
}

TEST_F(FdcTest, ATransferLosesItsBytesWhenTheTrackUnderItChanges) {
    insert(0, "a.1dd", makeRawImage(80));
    insert(1, "b.1dd", makeRawImage(80));
    struct Case {
        const char* what;
        void (*change)(FdcTest&);
    };
    const std::vector<Case> cases = {
        {"drive B selected halfway", [](FdcTest& t) { t.out(kSelect, 1); }},
        {"another disk inserted halfway",
         [](FdcTest& t) { t.insert(0, "b.1dd", t.drives().drive(1).image); }},
        {"disk ejected halfway", [](FdcTest& t) { t.drives().ejectDisk(0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        insert(0, "a.1dd", makeRawImage(80));
        out(kSelect, 0);
        seekTo(3);
        out(kSector, 2);
        command(0xA0);
        for (int i = 0; i < 100; ++i)
            out(kData, 0xCC);
        c.change(*this);
        for (int i = 0; i < 156; ++i)
            out(kData, 0xCC);
        EXPECT_FALSE(fdc().transferActive());
        EXPECT_TRUE(in(kStatus)&0x04);
        EXPECT_EQ(fdc().accessState(0), Fdc::Access::Idle);
    }
    EXPECT_EQ(disks.writes, 0); // nothing reached the host
    EXPECT_EQ(drives().drive(1).image, makeRawImage(80));
}

TEST_F(FdcTest, ForceInterruptEndsTransfersAndReloadsTheTrack) {
    insert(0, "raw.1dd", makeRawImage(80));
    seekTo(2);
    out(kSector, 1);
    command(0xA0);
    for (int i = 0; i < 10; ++i)
        out(kData, 0);
    EXPECT_EQ(command(0xD0), 0x02); // busy cleared, the rest left as it was
    EXPECT_FALSE(fdc().transferActive());
    EXPECT_EQ(drives().trackBuffer[0], rawByte(2, 1, 0)); // the written bytes are gone
    EXPECT_EQ(fdc().accessState(0), Fdc::Access::Idle);

    command(0x00); // after a type 1 command: the status is rebuilt
    EXPECT_EQ(command(0xD0), 0x06);
}

TEST_F(FdcTest, WaitFddChargesCyclesPerByte) {
    insert(0, "raw.1dd", makeRawImage(80));
    out(kSector, 1);
    for (bool wait : {false, true}) {
        SCOPED_TRACE(wait);
        tm->options.waitFdd = wait;
        command(0x80);
        const uint32_t cycles = tm->counters.cycleCount;
        const uint16_t line = tm->counters.lineCycles;
        in(kData);
        EXPECT_EQ(tm->counters.cycleCount - cycles, wait ? 200u : 0u);
        EXPECT_EQ(static_cast<uint16_t>(tm->counters.lineCycles - line), wait ? 200u : 0u);
        command(0xA0);
        out(kData, 0);
        EXPECT_EQ(tm->counters.cycleCount - cycles, wait ? 500u : 0u);
        command(0xD0);
    }
}

TEST_F(FdcTest, StateBlockKeepsPathsProtectionHeadsAndRegisters) {
    const std::string a = insert(0, "a.1dd", makeRawImage(80));
    const std::string b = insert(1, "b.d88", makeHeaderImage(oddSpec()).bytes, true);
    out(kSelect, 1);
    seekTo(3);
    out(kTrack, 0x21);
    out(kSector, 0x42);
    out(kData, 0x63);
    MemoryStateSink sink;
    ASSERT_TRUE(fdc().save(sink));
    ASSERT_EQ(sink.bytes.size(), 268u);
    const auto& block = sink.bytes;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.data())), a);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.data() + 129)), b);
    EXPECT_EQ(block[258], 0);
    EXPECT_EQ(block[259], 1);
    EXPECT_EQ(block[260], 0);
    EXPECT_EQ(block[261], 3);
    EXPECT_EQ(block[262], 0x21);
    EXPECT_EQ(block[263], 0x42);
    EXPECT_EQ(block[264], 0x63);
    EXPECT_EQ(block[265], 1);
    EXPECT_EQ(block[266], fdc().statusRegister);
    EXPECT_EQ(block[267], 0);

    // Loading into another machine: drives emptied first, naming the disks;
    // the host inserts them again, with the saved protection.
    test::TestMachine other;
    DiskDrives& d = other->fdc.drives();
    ASSERT_EQ(d.insertDisk(0, {makeHeaderImage(oddSpec()).bytes, b}, false),
              DiskInsertResult::Inserted);
    MemoryStateSource source(block);
    ASSERT_TRUE(other->fdc.load(source));
    EXPECT_FALSE(d.hasDisk(0));
    EXPECT_FALSE(d.hasDisk(1));
    EXPECT_EQ(d.drive(0).imagePath, a);
    EXPECT_EQ(d.drive(1).imagePath, b);
    const std::vector<uint8_t> images[] = {makeRawImage(80), makeHeaderImage(oddSpec()).bytes};
    for (int drive = 0; drive < 2; ++drive)
        ASSERT_EQ(d.insertDisk(drive, {images[drive], d.drive(drive).imagePath},
                               d.drive(drive).userProtect != 0),
                  DiskInsertResult::Inserted);
    EXPECT_EQ(d.drive(0).diskType, DiskType::Raw80);
    EXPECT_EQ(d.drive(1).diskType, DiskType::Header);
    EXPECT_TRUE(d.drive(1).writeProtected);
    EXPECT_EQ(d.drive(1).headPosition, 3);
    EXPECT_EQ(d.headerSectorCount(), 2); // the selected drive's track is loaded
    EXPECT_EQ(other->fdc.sectorRegister, 0x42);
    MemoryStateSink again;
    ASSERT_TRUE(other->fdc.save(again));
    EXPECT_EQ(again.bytes, sink.bytes);

    // A block cut short loads what is there; an empty one fails.
    MemoryStateSource part(std::span<const uint8_t>(block.data(), 10));
    EXPECT_TRUE(other->fdc.load(part));
    EXPECT_EQ(other->fdc.drives().drive(0).imagePath, a.substr(0, 10));
    EXPECT_EQ(other->fdc.drives().drive(1).imagePath, "");
    MemoryStateSource none(std::span<const uint8_t>{});
    EXPECT_FALSE(other->fdc.load(none));
}

TEST_F(FdcTest, RebaseKeepsTheDeadlineRelativeToTheClock) {
    insert(0, "raw.1dd", makeRawImage(80));
    out(kSector, 1);
    tm->counters.cycleCount = 1000;
    command(0x80);
    EXPECT_EQ(fdc().lostDataDeadline, 1200u);
    advance(150);
    EXPECT_EQ(tm->rebaseCycleCount(), 1150u);
    EXPECT_EQ(fdc().lostDataDeadline, 50u);
    advance(49);
    EXPECT_EQ(in(kStatus)&0x04, 0);
    advance(1);
    EXPECT_EQ(in(kStatus)&0x04, 0x04);

    command(0x80);
    advance(300);
    tm->rebaseCycleCount();
    EXPECT_EQ(fdc().lostDataDeadline, 0u); // already expired
    command(0x00);
    EXPECT_EQ(fdc().lostDataDeadline, Fdc::kNoDeadline);
    tm->rebaseCycleCount();
    EXPECT_EQ(fdc().lostDataDeadline, Fdc::kNoDeadline);
}

// The state block holds 128 bytes of a disk's name: a longer name is left
// out of it (the disk is not named again after a load), never cut into the
// name of another file.
TEST_F(FdcTest, StateBlockLeavesOutNamesLongerThanItHolds) {
    const std::string name128 = "/" + std::string(123, 'x') + ".1dd";
    const std::string name129 = "/" + std::string(124, 'x') + ".1dd";
    ASSERT_EQ(name128.size(), 128u);
    insert(0, name128, makeRawImage(70));
    insert(1, name129, makeRawImage(70));
    EXPECT_EQ(drives().drive(1).imagePath, name129);
    MemoryStateSink sink;
    ASSERT_TRUE(fdc().save(sink));
    test::TestMachine other;
    MemoryStateSource source(sink.bytes);
    ASSERT_TRUE(other->fdc.load(source));
    EXPECT_EQ(other->fdc.drives().drive(0).imagePath, name128);
    EXPECT_EQ(other->fdc.drives().drive(1).imagePath, "");
}

TEST_F(FdcTest, DriveActivityLightsTheLamps) {
    insert(0, "raw.1dd", makeRawImage(80));
    insert(1, "b.1dd", makeRawImage(80));
    const Machine& machine = *tm.machine;
    command(0x00);
    EXPECT_TRUE(machine.lamps().driveA);
    EXPECT_TRUE(machine.drive(0).busy);
    in(kStatus);
    EXPECT_FALSE(machine.lamps().driveA);
    EXPECT_FALSE(machine.drive(0).busy);

    out(kSector, 1);
    command(0x80);
    EXPECT_TRUE(machine.lamps().driveA);
    readBytes();
    EXPECT_FALSE(machine.lamps().driveA);

    out(kSelect, 1);
    command(0xA0 | 0x00);
    EXPECT_TRUE(machine.lamps().driveB);
    EXPECT_FALSE(machine.lamps().driveA);
    EXPECT_TRUE(machine.diskBusy());

    // NoFdd silences the drives, the lamps stay.
    command(0xD0);
    tm->options.noFdd = true;
    out(kSelect, 0);
    command(0x00);
    EXPECT_TRUE(machine.lamps().driveA);
}

// The controller alone, with voices and lamps that record what they are told.
struct FdcRig final : DriveActivityListener {
    CycleCounters counters;
    MachineOptions options;
    test::RecordingVoices voices;
    std::array<bool, 2> lamps{};
    Fdc fdc{{counters, options, &voices, this, nullptr}};

    FdcRig() {
        fdc.powerOn();
        for (int drive = 0; drive < 2; ++drive)
            EXPECT_EQ(fdc.drives().insertDisk(drive, {makeRawImage(80), "disk"}, false),
                      DiskInsertResult::Inserted);
        voices.calls.clear();
    }
    void driveIndicator(int drive, bool on) override { lamps[static_cast<size_t>(drive & 1)] = on; }
    void out(uint8_t port, uint8_t value) { fdc.writePort(port, value); }
    uint8_t in(uint8_t port) { return fdc.readPort(port); }
    void readSector() {
        while ((in(kStatus)&0x06) == 0x02)
            in(kData);
    }
};

TEST(FdcSounds, DriveActivityPlaysTheDiskSounds) {
    FdcRig rig;
    rig.out(kStatus, 0x00);
    EXPECT_TRUE(rig.lamps[0]);
    rig.out(kStatus, 0x00); // the seek sound is not restarted while it plays
    rig.in(kStatus);
    EXPECT_FALSE(rig.lamps[0]);
    EXPECT_EQ(rig.voices.calls, (std::vector<std::string>{"play 5", "stop 6"}));

    rig.voices.calls.clear();
    rig.out(kSector, 1);
    rig.out(kStatus, 0x80);
    EXPECT_TRUE(rig.lamps[0]);
    EXPECT_EQ(rig.fdc.rwSoundTimer, 5);
    rig.readSector();
    EXPECT_FALSE(rig.lamps[0]);
    EXPECT_EQ(rig.voices.calls, (std::vector<std::string>{"play 6", "stop 6"}));

    rig.out(kSelect, 1);
    rig.out(kStatus, 0xA0 | 0x00);
    EXPECT_TRUE(rig.lamps[1]);
    EXPECT_FALSE(rig.lamps[0]);

    // Five frames after the last access the read/write sound stops.
    rig.out(kStatus, 0xD0);
    rig.voices.playing[6] = true;
    rig.out(kSelect, 0);
    rig.out(kSector, 1);
    rig.out(kStatus, 0x80);
    rig.voices.calls.clear();
    for (int frame = 1; frame <= 5; ++frame) {
        EXPECT_TRUE(rig.voices.calls.empty()) << frame;
        rig.fdc.endFrame();
    }
    EXPECT_EQ(rig.voices.calls, std::vector<std::string>{"stop 6"});

    // NoFdd: lamps only.
    rig.options.noFdd = true;
    rig.voices.calls.clear();
    rig.out(kStatus, 0x00);
    rig.in(kStatus);
    rig.out(kStatus, 0x80);
    EXPECT_TRUE(rig.voices.calls.empty());
    EXPECT_TRUE(rig.lamps[0]);
}

// The machine's own mixer gets the same: its disk voices play.
TEST_F(FdcTest, TheMachinesMixerPlaysTheDiskSounds) {
    const std::vector<uint8_t> sound(4800, 0x80);
    ASSERT_TRUE(tm->mixer.createVoice(5, VoiceFormat::common(), sound.data(), sound.size()));
    ASSERT_TRUE(tm->mixer.createVoice(6, VoiceFormat::common(), sound.data(), sound.size()));
    insert(0, "raw.1dd", makeRawImage(80));
    command(0x00);
    EXPECT_TRUE(tm->mixer.voicePlaying(5));
    in(kStatus);
    out(kSector, 1);
    command(0x80);
    EXPECT_TRUE(tm->mixer.voicePlaying(6));
}

} // namespace
} // namespace kivrel
