// SPDX-License-Identifier: GPL-3.0-or-later
// The disks of the drives as files of the host: reading images from files
// and archives, writes and the protect flag going back into the files,
// titles, and inserting again the disks the settings or a state name.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "frontend/disk_files.h"
#include "frontend/libarchive_extractor.h"
#include "storage/disk_fixtures.h"
#include "support/test_machine.h"

namespace kivrel {
namespace {

using test::fileHash;
using test::makeHeaderImage;
using test::makeRawImage;
using test::readFile;
using test::writeFile;

// A machine whose disk sink is the disk files under test.
class DiskFilesTest : public ::testing::Test {
  protected:
    // The disks a loaded state names go in again, as a snapshot load does:
    // with their saved protection (useSaved), and forced where force says.
    void restoreNamed(bool useSaved, std::array<bool, 2> force = {}) {
        std::array<std::string, 2> paths;
        std::array<bool, 2> protect{};
        for (int d = 0; d < 2; ++d) {
            const DriveStatus status = tm.machine->drive(d);
            paths[static_cast<size_t>(d)] = status.name;
            protect[static_cast<size_t>(d)] =
                (useSaved && status.userProtect) || force[static_cast<size_t>(d)];
        }
        files.restoreDrives(paths, protect);
    }
    DiskFilesTest() : tm(services()) { files.attach(*tm.machine); }
    test::TestServices services() {
        test::TestServices s;
        s.disks = &files;
        return s;
    }
    std::string put(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = dir.file(name);
        writeFile(path, bytes);
        return path;
    }
    // The drive as the machine holds it.
    const DriveState& drive(int index) { return tm->fdc.drives().drive(index); }
    DiskDrives& drives() { return tm->fdc.drives(); }

    test::RecordingDialog dialog;
    LibarchiveExtractor archives;
    test::TempDir dir;
    Settings settings;
    RecordingUserInterface ui;
    DiskFiles files{settings, {&ui, &dialog, &archives, nullptr}};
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

TEST_F(DiskFilesTest, FilesThatCannotBeInsertedLeaveTheDriveWithItsDisk) {
    const std::string good = put("good.1dd", makeRawImage(80));
    ASSERT_TRUE(files.insert(0, good, false));
    EXPECT_EQ(drive(0).diskType, DiskType::Raw80);
    EXPECT_EQ(drive(0).imagePath, good);
    EXPECT_EQ(files.path(0), good);
    const std::string folder = dir.file("folder.1dd");
    std::filesystem::create_directory(folder);
    for (const std::string& bad :
         {dir.file("missing.1dd"), folder, put("short.d88", std::vector<uint8_t>(100, 0x30)),
          std::string("/a\0b.1dd", 8)}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(files.insert(0, bad, false));
        EXPECT_EQ(drive(0).diskType, DiskType::Raw80);
        EXPECT_EQ(drive(0).imagePath, good);
    }
    EXPECT_FALSE(files.insert(2, good, false));

    EXPECT_TRUE(files.insert(0, "", false)); // an empty path ejects
    EXPECT_FALSE(drives().hasDisk(0));
    EXPECT_EQ(files.path(0), "");
}

TEST_F(DiskFilesTest, ReadOnlyFileIsInsertedWriteProtectedAndTheProtectCommandIsRefused) {
    const std::string path = put("ro.1dd", makeRawImage(80));
    std::filesystem::permissions(path, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::group_read);
    if (std::ofstream(path, std::ios::in | std::ios::out))
        GTEST_SKIP() << "running with rights to write any file";
    ASSERT_TRUE(files.insert(0, path, false));
    EXPECT_TRUE(drive(0).writeProtected);
    EXPECT_EQ(drive(0).userProtect, 1);
    files.toggleProtect(0);
    EXPECT_TRUE(drive(0).writeProtected);
    EXPECT_FALSE(tm.machine->setDiskProtect(0, false));
}

TEST_F(DiskFilesTest, ProtectCommandRewritesOnlyByte26OfTheFileAndTheFlagSurvivesReinsertion) {
    const auto image = makeHeaderImage(threeTrackSpec());
    const std::string path = put("hdr.d88", image.bytes);
    ASSERT_TRUE(files.insert(0, path, false));
    EXPECT_FALSE(drive(0).writeProtected);

    files.toggleProtect(0);
    EXPECT_TRUE(drive(0).writeProtected);
    std::vector<uint8_t> expected = image.bytes;
    expected[26] = 0x10;
    EXPECT_EQ(readFile(path), expected);
    files.eject(0);
    ASSERT_TRUE(files.insert(0, path, false));
    EXPECT_TRUE(drive(0).writeProtected);

    files.toggleProtect(0);
    EXPECT_EQ(readFile(path), image.bytes);

    // Raw images keep the protection in memory only.
    const std::string raw = put("raw.1dd", makeRawImage(70));
    const uint64_t before = fileHash(raw);
    ASSERT_TRUE(files.insert(1, raw, false));
    files.toggleProtect(1);
    EXPECT_TRUE(drive(1).writeProtected);
    EXPECT_EQ(fileHash(raw), before);
}

TEST_F(DiskFilesTest, WrittenSectorsReachTheFileOrNothingChanges) {
    const std::string path = put("raw.1dd", makeRawImage(80));
    ASSERT_TRUE(files.insert(0, path, false));
    const uint8_t sector[256] = {0xAA, 0xBB};
    ASSERT_TRUE(drives().writeImageRange(0, 4096, sector, sizeof sector));
    std::vector<uint8_t> expected = makeRawImage(80);
    std::copy(std::begin(sector), std::end(sector), expected.begin() + 4096);
    EXPECT_EQ(readFile(path), expected);
    EXPECT_EQ(drive(0).image, expected);

    // The file is gone: the write fails and the machine's copy stays.
    std::filesystem::remove(path);
    EXPECT_FALSE(drives().writeImageRange(0, 8192, sector, sizeof sector));
    EXPECT_EQ(drive(0).image, expected);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(DiskFilesTest, DiskTitleComesFromTheDiskNameOrTheFileName) {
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
        ASSERT_TRUE(files.insert(0, put(c.fileName, bytes), false));
        EXPECT_EQ(files.diskTitle(0), c.title);
    }
    files.eject(0);
    EXPECT_EQ(files.diskTitle(0), "<No Name>");
}

TEST_F(DiskFilesTest, ArchivesGiveWriteProtectedImagesThatNeverReachTheArchive) {
    const auto raw80 = makeRawImage(80);
    const std::string zip = put(
        "games.ZIP",
        test::makeZip({{"dir/", {}}, {"dir/disk.1dd", raw80}, {"other.1dd", makeRawImage(70)}}));
    const uint64_t zipHash = fileHash(zip);
    ASSERT_TRUE(files.insert(0, zip, false));
    EXPECT_EQ(drive(0).diskType, DiskType::Raw80);
    EXPECT_EQ(files.archiveKind(0), ArchiveKind::Zip);
    EXPECT_EQ(drive(0).imagePath, zip);
    EXPECT_EQ(files.diskTitle(0), "games");
    // The machine sees a protected disk, and a write that reaches the
    // drive anyway is refused: nothing could take it back into the archive.
    EXPECT_TRUE(tm.machine->drive(0).writeProtected);
    EXPECT_TRUE(tm.machine->drive(0).userProtect);
    const uint8_t sector[256] = {0xAA};
    EXPECT_FALSE(drives().writeImageRange(0, 4096, sector, sizeof sector));
    EXPECT_EQ(drive(0).image[4096], raw80[4096]);
    files.eject(0);
    EXPECT_TRUE(drive(0).image.empty());
    ASSERT_TRUE(files.insert(0, zip, false));
    EXPECT_EQ(drive(0).image[4096], raw80[4096]);
    EXPECT_EQ(fileHash(zip), zipHash);

    const std::string lzh =
        put("disk.lzh", test::makeLzh({{"a.1dd", makeRawImage(70)}, {"b.1dd", raw80}}));
    ASSERT_TRUE(files.insert(1, lzh, false));
    EXPECT_EQ(drive(1).diskType, DiskType::Raw70);
    EXPECT_EQ(files.archiveKind(1), ArchiveKind::Lzh);
    EXPECT_EQ(drives().trackCount(1), 70);

    // A plain file after the archive is written as a file again.
    const std::string plain = put("plain.1dd", raw80);
    ASSERT_TRUE(files.insert(1, plain, false));
    EXPECT_EQ(files.archiveKind(1), ArchiveKind::PlainFile);
    EXPECT_TRUE(drives().writeImageRange(1, 0, sector, sizeof sector));
    EXPECT_EQ(readFile(plain)[0], 0xAA);
}

TEST_F(DiskFilesTest, BadArchivesFailTheInsertion) {
    std::vector<uint8_t> big(500001, 0x11);
    std::vector<uint8_t> corrupt = test::makeZip({{"disk.1dd", makeRawImage(70)}});
    for (size_t i = 40; i < corrupt.size(); i += 7)
        corrupt[i] ^= 0x5A;
    using P = InsertProblem;
    struct Case {
        const char* what;
        const char* name;
        std::vector<uint8_t> bytes;
        InsertProblem problem;
    };
    const std::vector<Case> cases = {
        {"member over 500,000 bytes", "big.zip", test::makeZip({{"big.1dd", big}}), P::TooLarge},
        {"lzh member over 500,000 bytes", "big.lzh", test::makeLzh({{"big.1dd", big}}),
         P::TooLarge},
        {"empty zip archive", "empty.zip", test::makeZip({}), P::ArchiveUnusable},
        {"only a directory", "dir.zip", test::makeZip({{"d/", {}}}), P::ArchiveUnusable},
        {"not an archive", "text.zip", std::vector<uint8_t>(1000, 'x'), P::ArchiveUnusable},
        {"a zip archive named .lzh", "zip.lzh", test::makeZip({{"disk.1dd", makeRawImage(70)}}),
         P::ArchiveUnusable},
        {"corrupt archive", "corrupt.zip", corrupt, P::ArchiveUnusable},
        {"empty member", "zero.zip", test::makeZip({{"zero.1dd", {}}}), P::Empty},
        {"no disk inside", "notes.zip", test::makeZip({{"readme.txt", {'h', 'i'}}}), P::NoHeader},
    };
    const std::string good = put("good.1dd", makeRawImage(80));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(files.insert(0, good, false));
        EXPECT_FALSE(files.insert(0, put(c.name, c.bytes), false));
        EXPECT_EQ(files.lastProblem(), c.problem);
        // The drive keeps the disk it had.
        EXPECT_TRUE(drives().hasDisk(0));
        EXPECT_EQ(drive(0).imagePath, good);
    }

    DiskFiles withoutArchives(settings, {});
    withoutArchives.attach(*tm.machine);
    EXPECT_FALSE(withoutArchives.insert(
        0, put("ok.zip", test::makeZip({{"disk.1dd", makeRawImage(70)}})), false));
}

TEST_F(DiskFilesTest, EveryRefusalSaysWhy) {
    using P = InsertProblem;
    std::vector<uint8_t> badMedia(688 + 256, 0);
    badMedia[0x1B] = 0x20; // a 2HD header
    const std::string folder = dir.file("a folder.1dd");
    std::filesystem::create_directory(folder);
    const struct {
        const char* what;
        std::string path;
        InsertProblem problem;
    } cases[] = {
        {"missing", dir.file("gone.1dd"), P::NotFound},
        {"folder", folder, P::Folder},
        {"empty", put("empty.1dd", {}), P::Empty},
        {"over 4 MB", put("huge.img", std::vector<uint8_t>((4u << 20) + 1)), P::TooLarge},
        {"short, no raw size", put("short.img", std::vector<uint8_t>(500)), P::NoHeader},
        {"2HD header image", put("hd.d88", badMedia), P::BadMediaType},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(files.insert(0, c.path, false));
        EXPECT_EQ(files.lastProblem(), c.problem);
        const std::string message = badFileMessage(c.path, c.problem);
        // The fixed first line, then the file and the reason.
        EXPECT_EQ(message.substr(0, message.find('\n')), kBadFileMessage);
        EXPECT_EQ(message.substr(message.find('\n') + 1),
                  c.path + ": " + insertProblemText(c.problem));
    }
    EXPECT_TRUE(files.insert(0, put("fine.1dd", makeRawImage(70)), false));
    EXPECT_EQ(files.lastProblem(), P::None);
}

// Start-up inserts the disks the settings name; after a state load the
// disks the state names come back with the protection it saved.
TEST_F(DiskFilesTest, DisksNamedAgainAreInsertedAndMissingOnesAskedFor) {
    const std::string a = put("a.1dd", makeRawImage(80));
    const std::string b = put("b.1dd", makeRawImage(70));
    files.restoreDrives({a, b}, {false, false});
    EXPECT_EQ(drive(0).diskType, DiskType::Raw80);
    EXPECT_EQ(drive(1).diskType, DiskType::Raw70);
    ASSERT_TRUE(files.insert(1, b, true));
    const std::vector<uint8_t> state = tm.machine->saveState();

    ASSERT_EQ(tm.machine->loadState(state), StateLoad::Loaded);
    EXPECT_FALSE(drives().hasDisk(0));
    restoreNamed(false);
    EXPECT_EQ(drive(0).imagePath, a);
    EXPECT_FALSE(drive(1).writeProtected); // start-up ignores the saved protection
    ASSERT_EQ(tm.machine->loadState(state), StateLoad::Loaded);
    restoreNamed(true);
    EXPECT_TRUE(drive(1).writeProtected); // a snapshot keeps it
    ASSERT_EQ(tm.machine->loadState(state), StateLoad::Loaded);
    restoreNamed(true, {true, false});
    EXPECT_TRUE(drive(0).writeProtected); // forced: a disk no snapshot of ours named

    // A disk that went missing: the drive is emptied and the dialog asks,
    // proposing the old file name; the user's choice is inserted.
    settings.startDir = "/start/";
    settings.filerIndex = 2;
    const std::string moved = dir.file("moved/");
    std::filesystem::create_directory(moved);
    const std::string found = put("moved/a.1dd", makeRawImage(80));
    std::filesystem::remove(a);
    dialog.answer = DiskFileChoice{found, true, 3};
    ASSERT_EQ(tm.machine->loadState(state), StateLoad::Loaded);
    restoreNamed(true);
    ASSERT_EQ(dialog.requests.size(), 1u);
    EXPECT_EQ(dialog.requests[0].drive, 0);
    EXPECT_EQ(dialog.requests[0].proposedName, "a.1dd");
    EXPECT_EQ(dialog.requests[0].startDirectory, "/start/");
    EXPECT_EQ(dialog.requests[0].filterIndex, 2);
    EXPECT_EQ(drive(0).imagePath, found);
    EXPECT_TRUE(drive(0).writeProtected);
    EXPECT_EQ(settings.startDir, moved);
    EXPECT_EQ(settings.filerIndex, 3);
    EXPECT_TRUE(ui.errors.empty());

    // A choice that cannot be inserted shows the error; a cancelled dialog
    // leaves the drive empty without one.
    std::filesystem::remove(found);
    dialog.answer = DiskFileChoice{dir.file("nothing.1dd"), false, 1};
    files.restoreDrives({found, b}, {false, false});
    EXPECT_FALSE(drives().hasDisk(0));
    EXPECT_EQ(ui.errors, std::vector<std::string>{
                             badFileMessage(dir.file("nothing.1dd"), InsertProblem::NotFound)});
    dialog.answer.reset();
    files.restoreDrives({found, b}, {false, false});
    EXPECT_FALSE(drives().hasDisk(0));
    EXPECT_EQ(ui.errors.size(), 1u);
    EXPECT_TRUE(drives().hasDisk(1));

    files.restoreDrives({"", ""}, {false, false});
    EXPECT_FALSE(drives().hasDisk(1));
}

} // namespace
} // namespace kivrel
