// SPDX-License-Identifier: GPL-3.0-or-later
// Disk images in the drives: insertion and validation, protection, track
// loading with hostile header images, header names, and writes through the
// host's disk sink. The disks as files of the host are tests/frontend's
// DiskFiles tests.
#include <gtest/gtest.h>

#include "disk_fixtures.h"
#include "foundation/bytes.h"
#include "support/test_machine.h"

namespace kivrel {
namespace {

using test::makeHeaderImage;
using test::makeRawImage;

class DriveTest : public ::testing::Test {
  protected:
    DriveTest() : tm(services()) {}
    test::TestServices services() {
        test::TestServices s;
        s.disks = &disks;
        return s;
    }
    DiskDrives& drives() { return tm->fdc.drives(); }
    // Inserts the image; the host keeps its copy.
    DiskInsertResult insert(int drive, const std::vector<uint8_t>& bytes,
                            const std::string& name = "disk", bool protect = false) {
        const DiskInsertResult result = drives().insertDisk(drive, {bytes, name}, protect);
        if (result == DiskInsertResult::Inserted) disks.images[static_cast<size_t>(drive)] = bytes;
        return result;
    }

    test::HostDisks disks;
    test::TestMachine tm;
};

test::HeaderImageSpec threeTrackSpec() {
    test::HeaderImageSpec spec;
    spec.name = "TEST DISK";
    spec.tracks[0] = test::standardTrack(0, 4);
    spec.tracks[1] = test::standardTrack(1, 2);
    spec.tracks[3] = test::standardTrack(3, 3);
    return spec;
}

TEST_F(DriveTest, ImageTypeIsDecidedBySizeAndHeaderImagesAreValidated) {
    std::vector<uint8_t> headerLike(688, 0);
    headerLike[27] = 0x30;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        DiskInsertResult result;
        DiskType type;
    };
    auto resized = [](std::vector<uint8_t> v, size_t n) {
        v.resize(n);
        return v;
    };
    auto withMedia = [](std::vector<uint8_t> v, uint8_t media) {
        v[27] = media;
        return v;
    };
    using R = DiskInsertResult;
    const std::vector<Case> cases = {
        {"70-track raw image, even with a header inside", resized(headerLike, 286720), R::Inserted,
         DiskType::Raw70},
        {"80-track raw image", makeRawImage(80), R::Inserted, DiskType::Raw80},
        {"one byte more than a raw image, media 0x30", resized(headerLike, 286721), R::Inserted,
         DiskType::Header},
        {"one byte more than a raw image, media 0x00", withMedia(resized(headerLike, 286721), 0),
         R::BadMediaType, DiskType::None},
        {"header image, media 0x40", withMedia(headerLike, 0x40), R::Inserted, DiskType::Header},
        {"header image, media 0x20", withMedia(headerLike, 0x20), R::BadMediaType, DiskType::None},
        {"header image shorter than its header", resized(headerLike, 100), R::NoHeader,
         DiskType::None},
        {"empty image", {}, R::NoHeader, DiskType::None},
        {"larger than any disk", resized(headerLike, disk::kMaxImageSize + 1), R::TooLarge,
         DiskType::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        drives().ejectDisk(0);
        EXPECT_EQ(insert(0, c.bytes, "image.1dd"), c.result);
        EXPECT_EQ(drives().drive(0).diskType, c.type);
        EXPECT_EQ(drives().drive(0).imagePath, c.result == R::Inserted ? "image.1dd" : "");
    }
    EXPECT_EQ(insert(2, makeRawImage(80)), R::InvalidDrive);
    EXPECT_EQ(insert(-1, makeRawImage(80)), R::InvalidDrive);
}

TEST_F(DriveTest, FailedInsertLeavesTheDriveWithItsDisk) {
    ASSERT_EQ(insert(0, makeRawImage(80), "good.1dd"), DiskInsertResult::Inserted);
    drives().drive(0).headPosition = 5;
    drives().loadTrack(0);
    const auto track = drives().trackBuffer;
    std::vector<uint8_t> badMedia = makeHeaderImage({}).bytes;
    badMedia[27] = 0x20;
    for (const std::vector<uint8_t>& bad : {std::vector<uint8_t>(100, 0x30), badMedia,
                                            std::vector<uint8_t>(disk::kMaxImageSize + 1)}) {
        SCOPED_TRACE(bad.size());
        EXPECT_NE(insert(0, bad, "bad.d88"), DiskInsertResult::Inserted);
        EXPECT_EQ(drives().drive(0).diskType, DiskType::Raw80);
        EXPECT_EQ(drives().drive(0).imagePath, "good.1dd");
        EXPECT_EQ(drives().drive(0).headPosition, 5);
        EXPECT_EQ(drives().drive(0).image, makeRawImage(80));
        EXPECT_EQ(drives().trackBuffer, track);
    }
    // A name with a NUL byte cannot be named again by a state.
    EXPECT_FALSE(drives().setImagePath(1, std::string("a\0b", 3)));
    EXPECT_TRUE(drives().setImagePath(1, "b.1dd"));

    drives().ejectDisk(0);
    EXPECT_FALSE(drives().hasDisk(0));
    EXPECT_TRUE(drives().drive(0).image.empty());
}

TEST_F(DriveTest, ProtectCommandRewritesOnlyByte26OfAHeaderImageAndTheFlagSurvivesReinsertion) {
    const auto image = makeHeaderImage(threeTrackSpec());
    ASSERT_EQ(insert(0, image.bytes), DiskInsertResult::Inserted);
    EXPECT_FALSE(drives().drive(0).writeProtected);

    ASSERT_TRUE(drives().setDiskProtect(0, true));
    std::vector<uint8_t> expected = image.bytes;
    expected[26] = 0x10;
    EXPECT_EQ(disks.images[0], expected);
    EXPECT_EQ(drives().drive(0).image, expected);
    drives().ejectDisk(0);
    ASSERT_EQ(drives().insertDisk(0, {disks.images[0], "disk"}, false), DiskInsertResult::Inserted);
    EXPECT_TRUE(drives().drive(0).writeProtected);

    ASSERT_TRUE(drives().setDiskProtect(0, false));
    EXPECT_EQ(disks.images[0], image.bytes);

    // A host that cannot store the flag: the command fails, nothing changes.
    disks.fail = true;
    EXPECT_FALSE(drives().setDiskProtect(0, true));
    EXPECT_FALSE(drives().drive(0).writeProtected);
    EXPECT_EQ(drives().drive(0).image, image.bytes);
    disks.fail = false;

    // Raw images keep the protection in memory only.
    const int writes = disks.writes;
    ASSERT_EQ(insert(1, makeRawImage(70)), DiskInsertResult::Inserted);
    ASSERT_TRUE(drives().setDiskProtect(1, true));
    EXPECT_TRUE(drives().drive(1).writeProtected);
    EXPECT_EQ(disks.writes, writes);
    EXPECT_EQ(drives().drive(1).image, makeRawImage(70));
}

TEST_F(DriveTest, ProtectCommandIsRefusedForEmptyDrivesAndUnderTheUsersProtection) {
    EXPECT_FALSE(drives().setDiskProtect(0, true));
    ASSERT_EQ(insert(0, makeHeaderImage(threeTrackSpec()).bytes, "hdr.d88", true),
              DiskInsertResult::Inserted);
    EXPECT_TRUE(drives().drive(0).writeProtected);
    EXPECT_EQ(drives().drive(0).userProtect, 1);
    EXPECT_FALSE(drives().setDiskProtect(0, false));
    EXPECT_TRUE(drives().drive(0).writeProtected);
    EXPECT_EQ(disks.writes, 0);
}

TEST_F(DriveTest, RawTracksBeyondTheImageAreZeroAndHaveNoImageSpace) {
    ASSERT_EQ(insert(0, makeRawImage(70)), DiskInsertResult::Inserted);
    drives().drive(0).headPosition = 69;
    drives().loadTrack(0);
    EXPECT_EQ(drives().drive(0).trackLength, 4096);
    EXPECT_EQ(drives().drive(0).trackFileOffset, 69u * 4096);
    EXPECT_EQ(drives().trackBuffer[4095], test::rawByte(69, 16, 255));

    drives().drive(0).headPosition = 75;
    drives().loadTrack(0);
    EXPECT_EQ(drives().drive(0).trackLength, 0);
    for (size_t i = 0; i < 4096; ++i)
        ASSERT_EQ(drives().trackBuffer[i], 0) << i;
}

TEST_F(DriveTest, HeaderTrackEndsAtTheNextTrackOrTheDiskSizeAndMissingTracksAreEmpty) {
    const auto image = makeHeaderImage(threeTrackSpec());
    ASSERT_EQ(insert(0, image.bytes), DiskInsertResult::Inserted);
    struct Case {
        int track;
        uint32_t offset;
        uint32_t length;
        uint16_t sectors;
    };
    const uint32_t size = static_cast<uint32_t>(image.bytes.size());
    const std::vector<Case> cases = {
        {0, image.trackOffsets.at(0), image.trackOffsets.at(1) - image.trackOffsets.at(0), 4},
        // Entry 2 is 0: track 1 ends where track 3 starts.
        {1, image.trackOffsets.at(1), image.trackOffsets.at(3) - image.trackOffsets.at(1), 2},
        {2, 0, 0, 0},
        {3, image.trackOffsets.at(3), size - image.trackOffsets.at(3), 3},
        {83, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.track);
        drives().drive(0).headPosition = static_cast<uint8_t>(c.track);
        drives().loadTrack(0);
        EXPECT_EQ(drives().drive(0).trackFileOffset, c.offset);
        EXPECT_EQ(drives().drive(0).trackLength, c.length);
        EXPECT_EQ(drives().headerSectorCount(), c.sectors);
    }
}

TEST_F(DriveTest, LongHeaderTrackIsCutToTheTrackBuffer) {
    test::HeaderImageSpec spec;
    spec.tracks[0] = test::standardTrack(0, 16, 3); // 16 x (16 + 1024) bytes
    ASSERT_EQ(insert(0, makeHeaderImage(spec).bytes), DiskInsertResult::Inserted);
    EXPECT_EQ(drives().drive(0).trackLength, 14336);
}

// Hostile header images: every offset and length is checked against the
// image and the buffer. The insertion works; tracks come out empty or short.
TEST_F(DriveTest, HostileHeaderImagesGiveEmptyOrShortTracks) {
    const auto good = makeHeaderImage(threeTrackSpec());
    const uint32_t size = static_cast<uint32_t>(good.bytes.size());
    struct Case {
        const char* what;
        void (*change)(std::vector<uint8_t>&, uint32_t size);
    };
    const std::vector<Case> cases = {
        {"track offset beyond the image",
         [](std::vector<uint8_t>& b, uint32_t s) { putU32(b.data() + 32, s + 1000); }},
        {"track offset at 0xFFFFFFFF",
         [](std::vector<uint8_t>& b, uint32_t) { putU32(b.data() + 32 + 4, 0xFFFFFFFF); }},
        {"disk size far beyond the image",
         [](std::vector<uint8_t>& b, uint32_t) { putU32(b.data() + 28, 0xFFFFFFF0); }},
        {"disk size before the last track",
         [](std::vector<uint8_t>& b, uint32_t) { putU32(b.data() + 28, 700); }},
        {"track offsets pointing into the header",
         [](std::vector<uint8_t>& b, uint32_t) {
             for (int t = 0; t < 164; ++t)
                 putU32(b.data() + 32 + 4 * t, static_cast<uint32_t>(1 + t));
         }},
        {"track offsets in falling order",
         [](std::vector<uint8_t>& b, uint32_t s) {
             putU32(b.data() + 32, s - 20);
             putU32(b.data() + 36, 700);
         }},
        {"sector count and data lengths at their maximum",
         [](std::vector<uint8_t>& b, uint32_t) {
             for (size_t i = 688; i + 16 <= b.size(); i += 272) {
                 putU16(b.data() + i + 4, 0xFFFF);
                 putU16(b.data() + i + 14, 0xFFFF);
             }
         }},
        {"image cut inside the last track",
         [](std::vector<uint8_t>& b, uint32_t s) { b.resize(s - 100); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = good.bytes;
        c.change(bytes, size);
        ASSERT_EQ(insert(0, bytes), DiskInsertResult::Inserted);
        for (int t = 0; t < 256; ++t) {
            drives().drive(0).headPosition = static_cast<uint8_t>(t);
            drives().loadTrack(0);
            const DriveState& d = drives().drive(0);
            ASSERT_LE(d.trackLength, 14336);
            ASSERT_LE(uint64_t{d.trackFileOffset} + d.trackLength, bytes.size());
        }
        EXPECT_EQ(drives().drive(0).image, bytes);
    }
    EXPECT_EQ(disks.writes, 0);
}

TEST_F(DriveTest, HeaderNameIsTheDisksOwnName) {
    struct Case {
        const char* diskName; // nullptr: a raw image
        const char* name;
    };
    const std::vector<Case> cases = {
        {"GAME DISK   ", "GAME DISK"},
        {"", ""},
        {"    ", ""},
        {"SIXTEEN CHARS 16", "SIXTEEN CHARS 16"},
        {nullptr, ""},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes;
        if (c.diskName) {
            test::HeaderImageSpec spec;
            spec.name = c.diskName;
            bytes = makeHeaderImage(spec).bytes;
        } else {
            bytes = makeRawImage(70);
        }
        ASSERT_EQ(insert(0, bytes), DiskInsertResult::Inserted);
        EXPECT_EQ(drives().headerName(0), c.name) << (c.diskName ? c.diskName : "raw");
        EXPECT_EQ(tm.machine->drive(0).headerName, c.name);
    }
    drives().ejectDisk(0);
    EXPECT_EQ(drives().headerName(0), "");
}

// Every write goes to the host first and changes the drive's image only
// when the host stored it; a write never lengthens the image.
TEST_F(DriveTest, WritesGoToTheHostFirstAndStayInsideTheImage) {
    ASSERT_EQ(insert(0, makeRawImage(80)), DiskInsertResult::Inserted);
    const uint8_t sector[256] = {0xAA};
    EXPECT_TRUE(drives().writeImageRange(0, 4096, sector, sizeof sector));
    EXPECT_EQ(disks.images[0][4096], 0xAA);
    EXPECT_EQ(drives().drive(0).image[4096], 0xAA);
    // A write past the end of the image is refused as a whole.
    const int writes = disks.writes;
    EXPECT_FALSE(drives().writeImageRange(0, 327680 - 100, sector, sizeof sector));
    EXPECT_EQ(disks.writes, writes);
    EXPECT_EQ(drives().drive(0).image.size(), 327680u);
    EXPECT_EQ(drives().drive(0).image[327680 - 100], makeRawImage(80)[327680 - 100]);
    // A host that cannot store it: the image stays as it was.
    disks.fail = true;
    EXPECT_FALSE(drives().writeImageRange(0, 8192, sector, sizeof sector));
    EXPECT_EQ(drives().drive(0).image[8192], makeRawImage(80)[8192]);
    // Without a host the image alone changes.
    test::TestMachine alone;
    DiskDrives& d = alone->fdc.drives();
    ASSERT_EQ(d.insertDisk(0, {makeRawImage(80), "disk"}, false), DiskInsertResult::Inserted);
    EXPECT_TRUE(d.writeImageRange(0, 8192, sector, sizeof sector));
    EXPECT_EQ(d.drive(0).image[8192], 0xAA);
    EXPECT_FALSE(d.writeImageRange(1, 0, sector, sizeof sector)); // no disk
}

} // namespace
} // namespace kivrel
