// Disk images and drives: insertion and validation, protection, track
// loading with hostile header images, titles, archives and re-insertion.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "disk_fixtures.h"
#include "foundation/bytes.h"
#include "frontend/libarchive_extractor.h"
#include "support/test_machine.h"

namespace kivrel {
namespace {

using test::fileHash;
using test::makeHeaderImage;
using test::makeRawImage;
using test::readFile;
using test::writeFile;

class DriveTest : public ::testing::Test {
  protected:
    DriveTest() : tm(host()) {}
    MachineHost host() {
        MachineHost h;
        h.diskFileDialog = &dialog;
        h.archiveExtractor = &archives;
        return h;
    }
    DiskDrives& drives() { return tm->fdc.drives(); }
    std::string put(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = dir.file(name);
        writeFile(path, bytes);
        return path;
    }

    test::RecordingDialog dialog;
    LibarchiveExtractor archives;
    test::TempDir dir;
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
        bool inserted;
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
    const std::vector<Case> cases = {
        {"70-track raw image, even with a header inside", resized(headerLike, 286720), true,
         DiskType::Raw70},
        {"80-track raw image", makeRawImage(80), true, DiskType::Raw80},
        {"one byte more than a raw image, media 0x30", resized(headerLike, 286721), true,
         DiskType::Header},
        {"one byte more than a raw image, media 0x00", withMedia(resized(headerLike, 286721), 0),
         false, DiskType::None},
        {"header image, media 0x40", withMedia(headerLike, 0x40), true, DiskType::Header},
        {"header image, media 0x20", withMedia(headerLike, 0x20), false, DiskType::None},
        {"header image shorter than its header", resized(headerLike, 100), false, DiskType::None},
        {"empty file", {}, false, DiskType::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        drives().ejectDisk(0);
        const std::string path = put("image.1dd", c.bytes);
        EXPECT_EQ(drives().insertDisk(0, path, false), c.inserted);
        EXPECT_EQ(drives().drive(0).diskType, c.type);
        EXPECT_EQ(drives().drive(0).imagePath, c.inserted ? path : "");
    }
}

TEST_F(DriveTest, FailedInsertLeavesTheDriveWithItsDisk) {
    const std::string good = put("good.1dd", makeRawImage(80));
    ASSERT_TRUE(drives().insertDisk(0, good, false));
    drives().drive(0).headPosition = 5;
    drives().loadTrack(0);
    const auto track = drives().trackBuffer;
    const std::string folder = dir.file("folder.1dd");
    std::filesystem::create_directory(folder);
    for (const std::string& bad :
         {dir.file("missing.1dd"), folder, put("short.d88", std::vector<uint8_t>(100, 0x30))}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(drives().insertDisk(0, bad, false));
        EXPECT_EQ(drives().drive(0).diskType, DiskType::Raw80);
        EXPECT_EQ(drives().drive(0).imagePath, good);
        EXPECT_EQ(drives().drive(0).headPosition, 5);
        EXPECT_EQ(drives().trackBuffer, track);
    }

    // Paths of exactly 128 bytes fit the image path; one more would be cut
    // into the name of another file, so it is refused and the drive keeps
    // its disk.
    ASSERT_TRUE(drives().insertDisk(0, good, false));
    const std::string base = dir.path();
    ASSERT_LT(base.size() + 5, 128u);
    const std::string name128 = base + std::string(128 - base.size() - 4, 'x') + ".1dd";
    const std::string name129 = base + std::string(129 - base.size() - 4, 'x') + ".1dd";
    ASSERT_EQ(name128.size(), 128u);
    writeFile(name128, makeRawImage(70));
    writeFile(name129, makeRawImage(70));
    EXPECT_FALSE(drives().insertDisk(0, name129, false));
    EXPECT_EQ(drives().drive(0).imagePath, good);
    EXPECT_EQ(drives().drive(0).diskType, DiskType::Raw80);
    EXPECT_FALSE(drives().setImagePath(1, name129));
    EXPECT_TRUE(drives().insertDisk(0, name128, false));
    EXPECT_EQ(drives().drive(0).diskType, DiskType::Raw70);

    EXPECT_TRUE(drives().insertDisk(0, "", false)); // an empty path ejects
    EXPECT_FALSE(drives().hasDisk(0));
}

TEST_F(DriveTest, ReadOnlyFileIsInsertedWriteProtectedAndTheProtectCommandIsRefused) {
    const std::string path = put("ro.1dd", makeRawImage(80));
    std::filesystem::permissions(path, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::group_read);
    if (std::ofstream(path, std::ios::in | std::ios::out))
        GTEST_SKIP() << "running with rights to write any file";
    ASSERT_TRUE(drives().insertDisk(0, path, false));
    EXPECT_TRUE(drives().drive(0).writeProtected);
    EXPECT_EQ(drives().drive(0).userProtect, 1);
    EXPECT_FALSE(drives().setDiskProtect(0, false));
}

TEST_F(DriveTest, ProtectCommandRewritesOnlyByte26OfAHeaderImageAndTheFlagSurvivesReinsertion) {
    const auto image = makeHeaderImage(threeTrackSpec());
    const std::string path = put("hdr.d88", image.bytes);
    ASSERT_TRUE(drives().insertDisk(0, path, false));
    EXPECT_FALSE(drives().drive(0).writeProtected);

    ASSERT_TRUE(drives().setDiskProtect(0, true));
    std::vector<uint8_t> expected = image.bytes;
    expected[26] = 0x10;
    EXPECT_EQ(readFile(path), expected);
    drives().ejectDisk(0);
    ASSERT_TRUE(drives().insertDisk(0, path, false));
    EXPECT_TRUE(drives().drive(0).writeProtected);

    ASSERT_TRUE(drives().setDiskProtect(0, false));
    EXPECT_EQ(readFile(path), image.bytes);

    // Raw images keep the protection in memory only.
    const std::string raw = put("raw.1dd", makeRawImage(70));
    const uint64_t before = fileHash(raw);
    ASSERT_TRUE(drives().insertDisk(1, raw, false));
    ASSERT_TRUE(drives().setDiskProtect(1, true));
    EXPECT_TRUE(drives().drive(1).writeProtected);
    EXPECT_EQ(fileHash(raw), before);
}

TEST_F(DriveTest, ProtectCommandIsRefusedForEmptyDrivesAndUnderTheUsersProtection) {
    EXPECT_FALSE(drives().setDiskProtect(0, true));
    const std::string path = put("hdr.d88", makeHeaderImage(threeTrackSpec()).bytes);
    const uint64_t before = fileHash(path);
    ASSERT_TRUE(drives().insertDisk(0, path, true));
    EXPECT_TRUE(drives().drive(0).writeProtected);
    EXPECT_FALSE(drives().setDiskProtect(0, false));
    EXPECT_TRUE(drives().drive(0).writeProtected);
    EXPECT_EQ(fileHash(path), before);
}

TEST_F(DriveTest, RawTracksBeyondTheImageAreZeroAndHaveNoFileSpace) {
    const std::string path = put("raw70.1dd", makeRawImage(70));
    ASSERT_TRUE(drives().insertDisk(0, path, false));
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
    ASSERT_TRUE(drives().insertDisk(0, put("hdr.d88", image.bytes), false));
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
    ASSERT_TRUE(drives().insertDisk(0, put("long.d88", makeHeaderImage(spec).bytes), false));
    EXPECT_EQ(drives().drive(0).trackLength, 14336);
}

// Hostile header images: every offset and length is checked against the
// file and the buffer. The insertion works; tracks come out empty or short.
TEST_F(DriveTest, HostileHeaderImagesGiveEmptyOrShortTracks) {
    const auto good = makeHeaderImage(threeTrackSpec());
    const uint32_t size = static_cast<uint32_t>(good.bytes.size());
    struct Case {
        const char* what;
        void (*change)(std::vector<uint8_t>&, uint32_t size);
    };
    const std::vector<Case> cases = {
        {"track offset beyond the file",
         [](std::vector<uint8_t>& b, uint32_t s) { putU32(b.data() + 32, s + 1000); }},
        {"track offset at 0xFFFFFFFF",
         [](std::vector<uint8_t>& b, uint32_t) { putU32(b.data() + 32 + 4, 0xFFFFFFFF); }},
        {"disk size far beyond the file",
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
        {"file cut inside the last track",
         [](std::vector<uint8_t>& b, uint32_t s) { b.resize(s - 100); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = good.bytes;
        c.change(bytes, size);
        const std::string path = put("hostile.d88", bytes);
        const uint64_t hash = fileHash(path);
        ASSERT_TRUE(drives().insertDisk(0, path, false));
        for (int t = 0; t < 256; ++t) {
            drives().drive(0).headPosition = static_cast<uint8_t>(t);
            drives().loadTrack(0);
            const DriveState& d = drives().drive(0);
            ASSERT_LE(d.trackLength, 14336);
            ASSERT_LE(uint64_t{d.trackFileOffset} + d.trackLength, bytes.size());
        }
        EXPECT_EQ(fileHash(path), hash);
    }
}

TEST_F(DriveTest, DiskTitleComesFromTheDiskNameOrTheFileName) {
    struct Case {
        const char* diskName; // nullptr: a raw image
        const char* fileName;
        const char* title;
    };
    const std::vector<Case> cases = {
        {"GAME DISK   ", "x.d88", "GAME DISK"},
        {"", "Adventure.d88", "Adventure"},
        {"    ", "two.dots.d88", "two.dots"},
        {nullptr, "system  .1dd", "system"},
        {nullptr, "noext", "noext"},
        {nullptr, ".1dd", ".1dd"}, // a dot in the first character does not cut
        {nullptr, "   .img", "<No Name>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileName);
        std::vector<uint8_t> bytes;
        if (c.diskName) {
            test::HeaderImageSpec spec;
            spec.name = c.diskName;
            bytes = makeHeaderImage(spec).bytes;
        } else {
            bytes = makeRawImage(70);
        }
        ASSERT_TRUE(drives().insertDisk(0, put(c.fileName, bytes), false));
        EXPECT_EQ(drives().diskTitle(0), c.title);
    }
}

TEST_F(DriveTest, ArchivesGiveMemoryImagesWhoseWritesNeverReachTheArchive) {
    const auto raw80 = makeRawImage(80);
    const std::string zip = put(
        "games.ZIP",
        test::makeZip({{"dir/", {}}, {"dir/disk.1dd", raw80}, {"other.1dd", makeRawImage(70)}}));
    const uint64_t zipHash = fileHash(zip);
    ASSERT_TRUE(drives().insertDisk(0, zip, false));
    EXPECT_EQ(drives().drive(0).diskType, DiskType::Raw80);
    EXPECT_EQ(drives().drive(0).archiveKind, ArchiveKind::Zip);
    EXPECT_EQ(drives().drive(0).imagePath, zip);
    EXPECT_EQ(drives().diskTitle(0), "games");

    const uint8_t sector[256] = {0xAA};
    EXPECT_TRUE(drives().writeImageRange(0, 4096, sector, sizeof sector));
    EXPECT_EQ((*drives().drive(0).memImage)[4096], 0xAA);
    // A write past the end of the memory image is refused as a whole.
    EXPECT_FALSE(drives().writeImageRange(0, 327680 - 100, sector, sizeof sector));
    drives().ejectDisk(0);
    EXPECT_FALSE(drives().drive(0).memImage);
    ASSERT_TRUE(drives().insertDisk(0, zip, false));
    EXPECT_EQ((*drives().drive(0).memImage)[4096], raw80[4096]);
    EXPECT_EQ(fileHash(zip), zipHash);

    const std::string lzh =
        put("disk.lzh", test::makeLzh({{"a.1dd", makeRawImage(70)}, {"b.1dd", raw80}}));
    ASSERT_TRUE(drives().insertDisk(1, lzh, false));
    EXPECT_EQ(drives().drive(1).diskType, DiskType::Raw70);
    EXPECT_EQ(drives().drive(1).archiveKind, ArchiveKind::Lzh);
    EXPECT_EQ(drives().trackCount(1), 70);

    // Inserting a plain file releases the memory image.
    ASSERT_TRUE(drives().insertDisk(1, put("plain.1dd", raw80), false));
    EXPECT_EQ(drives().drive(1).archiveKind, ArchiveKind::PlainFile);
    EXPECT_FALSE(drives().drive(1).memImage);
}

TEST_F(DriveTest, BadArchivesFailTheInsertion) {
    std::vector<uint8_t> big(500001, 0x11);
    std::vector<uint8_t> corrupt = test::makeZip({{"disk.1dd", makeRawImage(70)}});
    for (size_t i = 40; i < corrupt.size(); i += 7)
        corrupt[i] ^= 0x5A;
    struct Case {
        const char* what;
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const std::vector<Case> cases = {
        {"member over 500,000 bytes", "big.zip", test::makeZip({{"big.1dd", big}})},
        {"lzh member over 500,000 bytes", "big.lzh", test::makeLzh({{"big.1dd", big}})},
        {"empty zip archive", "empty.zip", test::makeZip({})},
        {"only a directory", "dir.zip", test::makeZip({{"d/", {}}})},
        {"not an archive", "text.zip", std::vector<uint8_t>(1000, 'x')},
        {"a zip archive named .lzh", "zip.lzh", test::makeZip({{"disk.1dd", makeRawImage(70)}})},
        {"corrupt archive", "corrupt.zip", corrupt},
        {"empty member", "zero.zip", test::makeZip({{"zero.1dd", {}}})},
        {"no disk inside", "notes.zip", test::makeZip({{"readme.txt", {'h', 'i'}}})},
    };
    const std::string good = put("good.1dd", makeRawImage(80));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(drives().insertDisk(0, good, false));
        EXPECT_FALSE(drives().insertDisk(0, put(c.name, c.bytes), false));
        // The drive keeps the disk it had.
        EXPECT_TRUE(drives().hasDisk(0));
        EXPECT_EQ(drives().drive(0).imagePath, good);
    }

    test::TestMachine withoutArchives;
    EXPECT_FALSE(withoutArchives->fdc.drives().insertDisk(
        0, put("ok.zip", test::makeZip({{"disk.1dd", makeRawImage(70)}})), false));
}

TEST_F(DriveTest, RestoreDrivesReinsertsTheNamedDisksAndAsksForMissingOnes) {
    const std::string a = put("a.1dd", makeRawImage(80));
    const std::string b = put("b.1dd", makeRawImage(70));
    ASSERT_TRUE(drives().setImagePath(0, a));
    ASSERT_TRUE(drives().setImagePath(1, b));
    drives().drive(1).userProtect = 1;
    drives().restoreDrives(false);
    EXPECT_EQ(drives().drive(0).diskType, DiskType::Raw80);
    EXPECT_EQ(drives().drive(1).diskType, DiskType::Raw70);
    EXPECT_FALSE(drives().drive(1).writeProtected); // start-up ignores the saved protection

    drives().drive(1).userProtect = 1;
    drives().restoreDrives(true);
    EXPECT_TRUE(drives().drive(1).writeProtected); // a snapshot keeps it

    // A disk that went missing: the drive is emptied and the dialog asks,
    // proposing the old file name; the user's choice is inserted.
    tm->settings.startDir = "/start/";
    tm->settings.filerIndex = 2;
    const std::string moved = dir.file("moved/");
    std::filesystem::create_directory(moved);
    const std::string found = put("moved/a.1dd", makeRawImage(80));
    std::filesystem::remove(a);
    dialog.answer = DiskFileChoice{found, true, 3};
    drives().restoreDrives(true);
    ASSERT_EQ(dialog.requests.size(), 1u);
    EXPECT_EQ(dialog.requests[0].drive, 0);
    EXPECT_EQ(dialog.requests[0].proposedName, "a.1dd");
    EXPECT_EQ(dialog.requests[0].startDirectory, "/start/");
    EXPECT_EQ(dialog.requests[0].filterIndex, 2);
    EXPECT_EQ(drives().drive(0).imagePath, found);
    EXPECT_TRUE(drives().drive(0).writeProtected);
    EXPECT_EQ(tm->settings.startDir, moved);
    EXPECT_EQ(tm->settings.filerIndex, 3);
    EXPECT_TRUE(tm.ui.errors.empty());

    // A choice that cannot be inserted shows the error; a cancelled dialog
    // leaves the drive empty without one.
    std::filesystem::remove(found);
    dialog.answer = DiskFileChoice{dir.file("nothing.1dd"), false, 1};
    drives().restoreDrives(false);
    EXPECT_FALSE(drives().hasDisk(0));
    EXPECT_EQ(tm.ui.errors, std::vector<std::string>{"ファイルが正しくありません。"});
    ASSERT_TRUE(drives().setImagePath(0, found));
    dialog.answer.reset();
    drives().restoreDrives(false);
    EXPECT_FALSE(drives().hasDisk(0));
    EXPECT_EQ(tm.ui.errors.size(), 1u);
    EXPECT_TRUE(drives().hasDisk(1));

    ASSERT_TRUE(drives().setImagePath(1, ""));
    drives().restoreDrives(false);
    EXPECT_FALSE(drives().hasDisk(1));
}

} // namespace
} // namespace kivrel
