// SPDX-License-Identifier: GPL-3.0-or-later
// A Z80 floppy driver (fdc_driver.asm) runs scripts of controller
// operations on a whole machine; the test checks what it logged in memory
// and what reached the host's copies of the images.
#include <gtest/gtest.h>

#include <algorithm>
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

constexpr uint16_t kScript = 0xD000;
constexpr uint16_t kOutput = 0x4000;
constexpr uint16_t kOutputEnd = 0xCFFE;

class Script {
  public:
    Script& out(uint8_t port, uint8_t value) { return add({1, port, value}); }
    Script& in(uint8_t port) { return add({2, port}); }
    Script& read(uint8_t command) { return add({3, command}); }
    Script& write(uint8_t command, uint8_t seed) { return add({4, command, seed}); }
    Script& format(uint8_t cylinder, uint8_t head, uint8_t first, uint8_t count, uint8_t sizeCode,
                   uint8_t fill) {
        return add({5, cylinder, head, first, count, sizeCode, fill});
    }
    // Restore, then seek; logs the status after each.
    Script& seek(uint8_t cylinder) {
        out(0x30, 0x00).in(0x30);
        return out(0x33, cylinder).out(0x30, 0x10).in(0x30);
    }
    std::vector<uint8_t> bytes() const {
        std::vector<uint8_t> b = bytes_;
        b.push_back(0);
        return b;
    }

  private:
    Script& add(std::initializer_list<uint8_t> b) {
        bytes_.insert(bytes_.end(), b);
        return *this;
    }
    std::vector<uint8_t> bytes_;
};

struct Transfer {
    uint8_t status = 0;
    std::vector<uint8_t> data;
    size_t count = 0;
};

class Log {
  public:
    Log(const uint8_t* ram) : ram_(ram), pos_(kOutput), end_(getU16(ram + kOutputEnd)) {}
    uint8_t in() { return take(); }
    Transfer read() {
        Transfer t = written();
        for (size_t i = 0; i < t.count; ++i)
            t.data.push_back(take());
        return t;
    }
    Transfer written() {
        Transfer t;
        t.status = take();
        t.count = take();
        t.count |= static_cast<size_t>(take()) << 8;
        return t;
    }
    void skipSeek() { pos_ += 2; } // the two status bytes of Script::seek
    bool atEnd() const { return pos_ == end_; }

  private:
    uint8_t take() {
        EXPECT_LT(pos_, end_) << "the log is shorter than the script";
        return ram_[pos_++];
    }
    const uint8_t* ram_;
    size_t pos_;
    size_t end_;
};

class FdcProgramTest : public ::testing::Test {
  protected:
    FdcProgramTest() : tm(services()) {}
    test::TestServices services() {
        test::TestServices s;
        s.disks = &disks;
        return s;
    }
    // Boots the driver, inserts the disks as start-up does (the host keeps
    // its copies of them), runs the script.
    Log run(const Script& script, const std::vector<uint8_t>& diskA,
            const std::vector<uint8_t>& diskB = {}) {
        tm.bootProgram(KIVREL_Z80_DIR "/fdc_driver.bin");
        const std::vector<uint8_t>* images[] = {&diskA, &diskB};
        for (int drive = 0; drive < 2; ++drive) {
            disks.images[static_cast<size_t>(drive)] = *images[drive];
            if (images[drive]->empty()) continue;
            EXPECT_EQ(tm.machine->insertDisk(drive, *images[drive], "disk", false),
                      DiskInsert::Inserted);
        }
        const std::vector<uint8_t> bytes = script.bytes();
        std::copy(bytes.begin(), bytes.end(), tm->memory.ram() + kScript);
        EXPECT_TRUE(tm.runUntilHalt(1000));
        return Log(tm->memory.ram());
    }

    test::HostDisks disks;
    test::TestMachine tm;
};

TEST_F(FdcProgramTest, RawImages) {
    const std::vector<uint8_t> a = makeRawImage(80);
    const std::vector<uint8_t> b = makeRawImage(70);
    Script s;
    s.out(0x34, 0).out(0x30, 0x08).in(0x34).in(0x34).in(0x30); // restore
    s.out(0x33, 2).out(0x30, 0x18).in(0x30);                   // seek to 2
    s.out(0x32, 3).read(0x80);                                 // sector 3
    s.out(0x32, 15).read(0x90);                                // sectors 15, 16, then none
    s.out(0x32, 5).write(0xA0, 0x40);                          // sector 5
    s.out(0x32, 5).read(0x80);
    s.read(0xC0).read(0xC0);                  // read address
    s.read(0xE0);                             // read track
    s.out(0x33, 10).out(0x30, 0x18).in(0x30); // seek to 10
    s.format(10, 0, 1, 16, 1, 0x60);          // format track 10
    s.out(0x32, 7).read(0x80);
    s.out(0x34, 1).seek(75); // drive B, beyond its 70 tracks
    s.out(0x32, 1).write(0xA0, 0x99);
    s.out(0x32, 1).read(0x80);
    Log log = run(s, a, b);

    EXPECT_EQ(log.in(), 0x00); // port 0x34 right after the restore: busy
    EXPECT_EQ(log.in(), 0x80); // and idle on the next read
    EXPECT_EQ(log.in(), 0x24); // head loaded, cylinder 0
    EXPECT_EQ(log.in(), 0x20);

    Transfer t = log.read();
    EXPECT_EQ(t.status, 0x00);
    ASSERT_EQ(t.data.size(), 256u);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(t.data[i], rawByte(2, 3, i)) << i;

    t = log.read();
    EXPECT_EQ(t.status, 0x10); // record not found after sector 16
    ASSERT_EQ(t.data.size(), 512u);
    EXPECT_EQ(t.data[0], rawByte(2, 15, 0));
    EXPECT_EQ(t.data[511], rawByte(2, 16, 255));

    t = log.written();
    EXPECT_EQ(t.status, 0x00);
    EXPECT_EQ(t.count, 256u);
    t = log.read();
    ASSERT_EQ(t.data.size(), 256u);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(t.data[i], static_cast<uint8_t>(0x40 + i)) << i;

    // The seek's status read and the one after it turned the disk twice.
    for (uint8_t record : {4, 5}) {
        t = log.read();
        const uint8_t id[4] = {2, 0, record, 1};
        const uint16_t crc = trackCrc(id, 4);
        EXPECT_EQ(t.data, (std::vector<uint8_t>{2, 0, record, 1, static_cast<uint8_t>(crc >> 8),
                                                static_cast<uint8_t>(crc)}));
    }

    t = log.read();
    EXPECT_EQ(t.status, 0x04);
    ASSERT_EQ(t.data.size(), 6144u);
    const size_t sector5 = 128 + 4 * 360 + 48; // data of the 5th sector in the image
    EXPECT_EQ(t.data[sector5 - 1], 0xFB);
    EXPECT_EQ(t.data[sector5], 0x40);
    EXPECT_EQ(t.data[sector5 + 255], static_cast<uint8_t>(0x40 + 255));

    EXPECT_EQ(log.in(), 0x20);
    t = log.written();
    EXPECT_EQ(t.status, 0x00);
    EXPECT_EQ(t.count, 6144u);
    t = log.read();
    EXPECT_EQ(t.data, std::vector<uint8_t>(256, 0x67));

    log.skipSeek();
    EXPECT_EQ(log.written().status, 0x20); // write fault: no file space
    t = log.read(); // the track buffer keeps what was written until the next track load
    ASSERT_EQ(t.data.size(), 256u);
    EXPECT_EQ(t.data[0], 0x99);
    EXPECT_EQ(t.data[255], static_cast<uint8_t>(0x99 + 255));
    EXPECT_TRUE(log.atEnd());

    std::vector<uint8_t> expected = makeRawImage(80);
    for (int i = 0; i < 256; ++i)
        expected[2 * 4096 + 4 * 256 + i] = static_cast<uint8_t>(0x40 + i);
    for (int r = 1; r <= 16; ++r)
        std::memset(expected.data() + 10 * 4096 + (r - 1) * 256, 0x60 + r, 256);
    EXPECT_EQ(disks.images[0], expected);
    EXPECT_EQ(disks.images[1], b);
}

test::HeaderImageSpec oddImage() {
    test::HeaderImageSpec spec;
    spec.name = "ODD";
    spec.tracks[0] = test::standardTrack(0, 16);
    auto sector = [](uint8_t h, uint8_t r, uint8_t fill) {
        test::SectorSpec s;
        s.cylinder = 1;
        s.head = h;
        s.record = r;
        s.data.assign(256, fill);
        return s;
    };
    std::vector<test::SectorSpec> t1 = {sector(0, 3, 0x31), sector(1, 3, 0x13), sector(0, 7, 0x37),
                                        sector(0, 9, 0x39), sector(0, 4, 0x34), sector(0, 5, 0x35)};
    t1[2].deleted = 0x10;
    t1[3].status = 0xB0;
    t1[4].status = 0xA0;
    t1[5].density = 0x40;
    spec.tracks[1] = t1;
    spec.tracks[3] = test::standardTrack(3, 2, 2);
    return spec;
}

TEST_F(FdcProgramTest, HeaderImageWithOddRecords) {
    const auto original = makeHeaderImage(oddImage());

    Script s;
    s.seek(1);
    s.out(0x32, 3).read(0x80); // first record 3 (side 0)
    s.out(0x32, 3).read(0x8A); // record 3 of side 1
    s.out(0x32, 7).read(0x80); // deleted mark
    s.out(0x32, 9).read(0x80); // data CRC error
    s.out(0x32, 5).read(0x80); // single density: not found
    s.read(0xC0).read(0xC0).read(0xC0).read(0xC0);
    s.read(0xE0);
    s.seek(2); // no such track
    s.out(0x32, 1).read(0x80).read(0xC0);
    s.format(2, 0, 1, 4, 1, 0x50);
    s.seek(0).format(0, 0, 1, 5, 1, 0x30); // 5 sectors where 16 were
    s.out(0x32, 4).read(0x80);
    s.out(0x32, 6).read(0x80);
    s.seek(3).out(0x32, 2).read(0x80); // 512 bytes
    Log log = run(s, original.bytes);

    log.skipSeek();
    struct Expect {
        uint8_t status;
        size_t count;
        uint8_t fill;
    };
    for (const Expect& e : {Expect{0x00, 256, 0x31}, Expect{0x00, 256, 0x13},
                            Expect{0x20, 256, 0x37}, Expect{0x08, 256, 0x39}, Expect{0x10, 0, 0}}) {
        SCOPED_TRACE(static_cast<int>(e.fill));
        const Transfer t = log.read();
        EXPECT_EQ(t.status, e.status);
        EXPECT_EQ(t.data, std::vector<uint8_t>(e.count, e.fill));
    }
    // Read address walks the records in file order; the one with an ID CRC
    // error reports it. The two status reads of the seek turned the disk
    // to the third record.
    for (auto [record, status] :
         {std::pair<uint8_t, uint8_t>{9, 0x00}, {4, 0x08}, {5, 0x00}, {3, 0x00}}) {
        const Transfer t = log.read();
        EXPECT_EQ(t.status, status);
        ASSERT_EQ(t.data.size(), 6u);
        EXPECT_EQ(t.data[2], record);
    }
    Transfer t = log.read();
    EXPECT_EQ(t.status, 0x04);
    ASSERT_EQ(t.data.size(), 6144u);
    EXPECT_TRUE(std::equal(t.data.begin() + 140, t.data.begin() + 148,
                           std::vector<uint8_t>{0xA1, 0xA1, 0xA1, 0xFE, 1, 0, 3, 1}.begin()));
    const std::vector<uint8_t> deletedMark = {0xA1, 0xA1, 0xA1, 0xF8, 0x37};
    EXPECT_NE(std::search(t.data.begin(), t.data.end(), deletedMark.begin(), deletedMark.end()),
              t.data.end());

    log.skipSeek();
    EXPECT_EQ(log.read().status, 0x10);
    EXPECT_EQ(log.read().status, 0x10); // read address: no sector passes the head
    EXPECT_EQ(log.written().status, 0x20);
    log.skipSeek();
    t = log.written();
    EXPECT_EQ(t.status, 0x00);
    EXPECT_EQ(t.count, 6144u);
    t = log.read();
    EXPECT_EQ(t.data, std::vector<uint8_t>(256, 0x34));
    EXPECT_EQ(log.read().status, 0x10); // record 6 is gone
    log.skipSeek();
    t = log.read();
    EXPECT_EQ(t.status, 0x00);
    EXPECT_EQ(t.data.size(), 512u);
    EXPECT_TRUE(log.atEnd());

    // Track 0 now starts with the five new records; everything else in the
    // image is as it was.
    std::vector<uint8_t> expected = original.bytes;
    size_t at = original.trackOffsets.at(0);
    for (int r = 1; r <= 5; ++r) {
        uint8_t h[16] = {0, 0, static_cast<uint8_t>(r), 1, 5, 0, 0, 0, 0, 0, 0, 22, 0, 0, 0, 1};
        std::memcpy(expected.data() + at, h, 16);
        std::memset(expected.data() + at + 16, 0x30 + r, 256);
        at += 272;
    }
    EXPECT_EQ(disks.images[0], expected);
}

} // namespace
} // namespace kivrel
