// SPDX-License-Identifier: GPL-3.0-or-later
// kivrel-disk run in-process on images built by the tests: each command's
// effect on the bytes of the image, its refusals (with the image left as it
// was), what info says about sound and damaged images, the tracks the
// built-in ROM boots from, and images shared with other programs (locks,
// links, owners).
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "disk_tool.h"
#include "foundation/bytes.h"
#include "foundation/host_file.h"
#include "image_layout.h"
#include "storage/disk_drives.h"
#include "storage/disk_fixtures.h"
#include "support/test_machine.h"

namespace kivrel {
namespace {

using disktool::runDiskTool;
using disktool::ToolOutput;

// What one in-process run of kivrel-disk gave back: its return status and the text it wrote to
// standard output and to standard error, kept apart so tests can check that a failure writes
// nothing to standard output.
struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

// Calls runDiskTool directly, without a child process. The lock wait defaults to the tool's own;
// the lock test passes 50 ms so that each refused change gives up quickly instead of waiting the
// full time.
Result run(std::vector<std::string> arguments,
           std::chrono::milliseconds lockWait = disktool::kLockWait) {
    ToolOutput output;
    Result result;
    // The status is taken from the call itself, while the two streams are copied out of the
    // ToolOutput the tool filled.
    result.status = runDiskTool(arguments, output, lockWait);
    result.out = output.out;
    result.err = output.err;
    return result;
}

// Plain substring test: messages are checked by a telling part rather than word for word, so the
// file names embedded in them need not be rebuilt.
bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The names in a directory other than . and ..
std::vector<std::string> directoryEntries(const std::string& path) {
    // An empty list also comes back when the directory cannot be opened. Tests count these names
    // to prove that no temporary or half-written file stays beside the image, so "." and ".." must
    // not be counted.
    std::vector<std::string> names;
    if (DIR* dir = opendir(path.c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(dir);
    }
    return names;
}

// A failure: status 1 or 2, one line on standard error, nothing else.
void expectOneLineError(const Result& r, int status, const std::string& part) {
    // Status 1 is a refused operation and status 2 a usage error in the cases below. The rfind at
    // position 0 is a prefix test, and counting newlines proves the message is exactly one line.
    EXPECT_EQ(r.status, status) << r.err;
    EXPECT_TRUE(contains(r.err, part)) << r.err;
    EXPECT_EQ(r.err.rfind("kivrel-disk: ", 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
}

// A formatted header track: 16 records, each a 16-byte record header followed by 256 data bytes,
// so 16 × 272 = 4,352 bytes per track.
constexpr size_t kFormattedTrack = 16 * (16 + 256);

TEST(DiskToolCreate, ImagesOfEachKind) {
    struct Case {
        const char* name;
        std::vector<std::string> options;
        size_t size;
        const char* info;
    };
    // Sizes follow from the layouts: raw 70 tracks × 4,096 = 286,720 and 80 × 4,096 = 327,680. A
    // header image is the 688-byte header plus 4,352 bytes per formatted track, so a blank one is
    // the header alone and info lists all tracks 0-83 as unformatted.
    const Case cases[] = {
        {"raw 70 by default", {}, 286720, "raw image, 70 tracks"},
        {"raw 80", {"--type", "raw80"}, 327680, "raw image, 80 tracks"},
        {"formatted header",
         {"--type", "header"},
         688 + 80 * kFormattedTrack,
         "0-79    16 sectors of 256 bytes, records 1-16"},
        {"40 tracks",
         {"--type=header", "--tracks", "40"},
         688 + 40 * kFormattedTrack,
         "40-83   unformatted"},
        {"blank header", {"--type", "header", "--blank"}, 688, "0-83    unformatted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const std::string image = dir.file("new.img");
        std::vector<std::string> arguments{"create", image};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const Result created = run(arguments);
        ASSERT_EQ(created.status, 0) << created.err;
        EXPECT_EQ(test::readFile(image).size(), c.size);
        const Result info = run({"info", image});
        ASSERT_EQ(info.status, 0) << info.err;
        EXPECT_TRUE(contains(info.out, c.info)) << info.out;
        EXPECT_TRUE(contains(info.out, "Problems:   none")) << info.out;
        // Exactly one entry: the new image and nothing else, so creation leaves no temporary file
        // behind.
        EXPECT_EQ(directoryEntries(dir.path()).size(), 1u);
    }
}

// A formatted header image as the emulator's drives see it: title,
// protection, media type and the layout of every track.
TEST(DiskToolCreate, HeaderImageLayoutAsTheDrivesReadIt) {
    test::TempDir dir;
    const std::string image = dir.file("titled.d88");
    ASSERT_EQ(run({"create", image, "--type", "header", "--tracks", "2", "--title", "My Disk",
                   "--protect"})
                  .status,
              0);
    // Expected layout: title NUL-padded at bytes 0-7, protect flag 0x10 at byte 26, media type
    // 0x40 at byte 27, the file size at 28, and the track table from byte 32. Track 0 starts right
    // after the 688-byte header, track 1 one track later, and track 2's entry stays 0 because only
    // two tracks were made.
    const std::vector<uint8_t> bytes = test::readFile(image);
    ASSERT_EQ(bytes.size(), 688 + 2 * kFormattedTrack);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), std::string("My Disk\0", 8));
    EXPECT_EQ(bytes[26], 0x10);
    EXPECT_EQ(bytes[27], 0x40);
    EXPECT_EQ(getU32(&bytes[28]), bytes.size());
    EXPECT_EQ(getU32(&bytes[32]), 688u);
    EXPECT_EQ(getU32(&bytes[36]), 688u + kFormattedTrack);
    EXPECT_EQ(getU32(&bytes[40]), 0u);
    // Track 1's last record is 15 records of 272 bytes into the track. It carries track number 1,
    // record number 16, size code 1, a sector count of 16 and 256 data bytes.
    const uint8_t* record = &bytes[688 + kFormattedTrack + 15 * 272]; // track 1, record 16
    EXPECT_EQ(record[0], 1);
    EXPECT_EQ(record[2], 16);
    EXPECT_EQ(record[3], 1);
    EXPECT_EQ(getU16(record + 4), 16);
    EXPECT_EQ(getU16(record + 14), 256);

    // The emulator's own loader reads the same file, so the tool and the drives have to agree on
    // type, protection and title.
    DiskDrives drives(nullptr);
    ASSERT_EQ(drives.insertDisk(0, {test::readFile(image), image}, false),
              DiskInsertResult::Inserted);
    EXPECT_EQ(drives.drive(0).diskType, DiskType::Header);
    EXPECT_TRUE(drives.drive(0).writeProtected);
    EXPECT_EQ(drives.headerName(0), "My Disk");
    const Result info = run({"info", image});
    EXPECT_TRUE(contains(info.out, "Title:      My Disk")) << info.out;
    EXPECT_TRUE(contains(info.out, "write-protected")) << info.out;
}

TEST(DiskToolCreate, RefusalsLeaveNoFile) {
    struct Case {
        const char* name;
        std::vector<std::string> options;
        int status;
        const char* message;
    };
    // Each case is a usage error (status 2), checked before anything is written. A non-ASCII
    // title, three bytes long, gets the same "at most 16" message as a title that is too long.
    const Case cases[] = {
        {"unknown type", {"--type", "d77"}, 2, "--type must be"},
        {"blank raw", {"--blank"}, 2, "--blank needs --type header"},
        {"raw title", {"--title", "X"}, 2, "raw images have no title"},
        {"raw protect", {"--type", "raw80", "--protect"}, 2, "no protect flag"},
        {"title too long", {"--type", "header", "--title", "seventeen letters"}, 2, "at most 16"},
        {"title not ASCII", {"--type", "header", "--title", "\xEF\xBD\xB1"}, 2, "at most 16"},
        {"tracks out of range", {"--type", "header", "--tracks", "85"}, 2, "1 to 84"},
        {"tracks and blank", {"--type", "header", "--tracks", "3", "--blank"}, 2, "cannot go with"},
        {"unknown option", {"--sides", "2"}, 2, "unknown option --sides"},
        {"value missing", {"--type"}, 2, "--type needs a value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        std::vector<std::string> arguments{"create", dir.file("x.img")};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        expectOneLineError(run(arguments), c.status, c.message);
        // The directory stays empty, so a refused create leaves neither the image nor a partly
        // written file.
        EXPECT_TRUE(directoryEntries(dir.path()).empty());
    }
}

TEST(DiskToolCreate, AnExistingFileIsReplacedOnlyWithForce) {
    test::TempDir dir;
    const std::string image = dir.file("old.img");
    test::writeFile(image, {1, 2, 3});
    // The mode set here must survive the forced replacement, which the later stat checks.
    chmod(image.c_str(), 0640);
    expectOneLineError(run({"create", image}), 1, "exists already (--force replaces it)");
    EXPECT_EQ(test::readFile(image), (std::vector<uint8_t>{1, 2, 3}));
    ASSERT_EQ(run({"create", image, "--force"}).status, 0);
    EXPECT_EQ(test::readFile(image).size(), 286720u);
    // After --force the file is a default 70-track raw image that keeps mode 0640, and it is still
    // the only entry in the directory.
    struct stat st {};
    ASSERT_EQ(stat(image.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(directoryEntries(dir.path()).size(), 1u);
}

// ---------------------------------------------------------------- boot

std::vector<uint8_t> program(size_t size) {
    // Byte i is i*7 plus the sector index i/256, so each sector's pattern is shifted by one from
    // its neighbour's. Byte 0 is 0 and byte 256 is 1792+1, which wraps to 1, so a sector written
    // in the wrong place shows.
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + i / 256);
    return bytes;
}

TEST(DiskToolBoot, HeaderAndProgramSectorsOfARawImage) {
    test::TempDir dir;
    const std::string image = dir.file("boot.1dd");
    test::writeFile(image, test::makeRawImage(70));
    // 5,110 bytes need 20 sectors, and the last one holds only 246 bytes.
    const std::vector<uint8_t> code = program(20 * 256 - 10); // 20 sectors, the last not full
    test::writeFile(dir.file("prog.bin"), code);
    // The load address is given without a prefix and the entry with 0x: both are read as
    // hexadecimal. An empty standard error is the success check used throughout.
    ASSERT_EQ(run({"boot", image, dir.file("prog.bin"), "--load", "8000", "--entry", "0x8010",
                   "--title", "Demo \xEF\xBD\xB1\xEF\xBE\x9D"})
                  .err,
              "");
    const std::vector<uint8_t> before = test::makeRawImage(70);
    const std::vector<uint8_t> after = test::readFile(image);
    ASSERT_EQ(after.size(), before.size());
    // Track 0 sector 1: the header the ROM reads.
    EXPECT_EQ(std::string(after.begin(), after.begin() + 7), std::string("KIVREL\x01"));
    // Header fields: "KIVREL" and version 1, the sector count 20 at byte 7, then load and entry as
    // 16-bit values. The multibyte characters of the title are stored one byte each from byte 16
    // and end with a NUL, while info prints them back as they were given.
    EXPECT_EQ(after[7], 20);
    EXPECT_EQ(getU16(&after[8]), 0x8000);
    EXPECT_EQ(getU16(&after[10]), 0x8010);
    EXPECT_EQ(std::string(after.begin() + 16, after.begin() + 23), "Demo \xB1\xDD");
    EXPECT_EQ(after[23], 0);
    // Sectors 2-16 of track 0, then 1-5 of track 1; the rest of the last
    // sector is zero; nothing else changed.
    for (size_t i = 0; i < 20 * 256; ++i) {
        // The program starts at track 0 sector 2 (offset 256) and runs straight on over the track
        // boundary at 4,096: 15 sectors of track 0 plus sectors 1-5 of track 1, ending at 21 ×
        // 256.
        const size_t offset = 256 + i;
        ASSERT_EQ(after[offset], i < code.size() ? code[i] : 0) << i;
    }
    EXPECT_TRUE(std::equal(after.begin() + 21 * 256, after.end(), before.begin() + 21 * 256));
    // 20 sectors are 0x1400 bytes, so a load at 8000 ends at 93FF.
    const Result info = run({"info", image});
    EXPECT_TRUE(contains(info.out, "Kivrel boot disk \"Demo \xEF\xBD\xB1\xEF\xBE\x9D\", 20 sectors "
                                   "loaded at 8000-93FF, entry 8010"))
        << info.out;
}

TEST(DiskToolBoot, FormattedHeaderImageTakesTheProgramByRecord) {
    test::TempDir dir;
    const std::string image = dir.file("boot.d88");
    ASSERT_EQ(run({"create", image, "--type", "header", "--tracks", "3"}).status, 0);
    test::writeFile(dir.file("p.bin"), program(300));
    ASSERT_EQ(run({"boot", image, dir.file("p.bin")}).err, "");
    const std::vector<uint8_t> bytes = test::readFile(image);
    // On a header image record 1's data starts 16 bytes into track 0, at 688+16, and the title
    // field lies 16 bytes later. Without --title the file name is used without its extension.
    // Record 2's data is one 272-byte record further on.
    EXPECT_EQ(std::string(bytes.begin() + 688 + 16, bytes.begin() + 688 + 22), "KIVREL");
    EXPECT_EQ(bytes[688 + 32], 'p'); // the title: the program's file name
    EXPECT_EQ(bytes[688 + 33], 0);
    EXPECT_EQ(bytes[688 + 272 + 16], program(300)[0]); // record 2's data
    const Result info = run({"info", image});
    // The defaults load and enter at 4000; 300 bytes need 2 sectors, so the program covers
    // 4000-41FF.
    EXPECT_TRUE(contains(info.out, "\"p\", 2 sectors loaded at 4000-41FF, entry 4000")) << info.out;
}

TEST(DiskToolBoot, RefusalsLeaveTheImageAsItWas) {
    struct Case {
        const char* name;
        size_t programSize;
        std::vector<std::string> options;
        int status;
        const char* message;
    };
    // Limits as the messages state them: from F000 only 3,072 bytes fit below FC00, and from the
    // lowest load address 4000 only 48,128 (0xBC00), so 0x1001 and 0xBC01 bytes are each one byte
    // too many. A five-digit address and a 33-character title are usage errors.
    const Case cases[] = {
        {"runs into the work area", 0x1001, {"--load", "F000"}, 1, "at most 3,072 bytes fit"},
        {"too big anywhere", 0xBC01, {}, 1, "at most 48,128 bytes fit"},
        {"load under the ROM", 16, {"--load", "3F00"}, 1, "ROM area"},
        {"entry outside", 300, {"--entry", "4200"}, 1, "lies outside the program 4000-41FF"},
        {"empty program", 0, {}, 1, "is empty"},
        {"bad address", 16, {"--load", "12345"}, 2, "hexadecimal address"},
        {"title too long", 16, {"--title", std::string(33, 'x')}, 2, "at most 32"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const std::string image = dir.file("disk.1dd");
        const std::vector<uint8_t> original = test::makeRawImage(70);
        test::writeFile(image, original);
        test::writeFile(dir.file("p.bin"), program(c.programSize));
        std::vector<std::string> arguments{"boot", image, dir.file("p.bin")};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        expectOneLineError(run(arguments), c.status, c.message);
        EXPECT_EQ(test::readFile(image), original);
        // Two entries, the image and p.bin: a refused boot adds no file.
        EXPECT_EQ(directoryEntries(dir.path()).size(), 2u);
    }
}

TEST(DiskToolBoot, ImagesThatCannotTakeABootProgram) {
    struct Case {
        const char* name;
        std::vector<std::string> create;
        const char* message;
    };
    // The 20-sector program needs 15 sectors of track 0 and 5 of track 1. A one-track image is
    // therefore refused for track 1, and a blank one already for track 0.
    const Case cases[] = {
        {"unformatted", {"--type", "header", "--blank"}, "track 0 is unformatted"},
        {"write-protected",
         {"--type", "header", "--protect"},
         "write-protected (kivrel-disk protect"},
        {"too few tracks", {"--type", "header", "--tracks", "1"}, "track 1 is unformatted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const std::string image = dir.file("disk.d88");
        std::vector<std::string> create{"create", image};
        create.insert(create.end(), c.create.begin(), c.create.end());
        ASSERT_EQ(run(create).status, 0);
        const std::vector<uint8_t> original = test::readFile(image);
        test::writeFile(dir.file("p.bin"), program(20 * 256));
        expectOneLineError(run({"boot", image, dir.file("p.bin")}), 1, c.message);
        EXPECT_EQ(test::readFile(image), original);
    }
}

// The built-in ROM reads records 1-16 of 256 bytes on every track, by
// their number, from track 0 record 2 on. boot refuses an image whose
// tracks under the program the ROM reads otherwise, and info says the same
// of a boot disk.
TEST(DiskToolBoot, TracksTheBuiltInRomReadsOtherwiseAreRefused) {
    // Three variants of track 1: every record number lowered by one (records 0-15), a data CRC
    // error in the fifth record (record 5), and the third record's ID naming cylinder 9.
    auto fromZero = test::standardTrack(1, 16);
    for (test::SectorSpec& sector : fromZero)
        --sector.record;
    auto crcError = test::standardTrack(1, 16);
    crcError[4].status = SectorRecord::kDataCrcError;
    auto elsewhere = test::standardTrack(1, 16);
    elsewhere[2].cylinder = 9;
    // Common ending of the messages about a track's shape; the per-record problems carry their own
    // wording.
    const std::string rom = ", but the built-in ROM reads records 1-16 of 256 bytes on every track";
    struct Case {
        const char* name;
        std::vector<test::SectorSpec> track1;
        std::string problem;
    };
    // Only track 1 differs between cases, and the 20-sector program reaches into it, so each
    // problem there must stop boot.
    const Case cases[] = {
        {"18 sectors", test::standardTrack(1, 18),
         "track 1 has 18 sectors of 256 bytes, records 1-18" + rom},
        {"12 sectors", test::standardTrack(1, 12),
         "track 1 has 12 sectors of 256 bytes, records 1-12" + rom},
        {"records 0-15", fromZero, "track 1 has 16 sectors of 256 bytes, records 0 1 2 3"},
        {"512-byte sectors", test::standardTrack(1, 16, 2),
         "track 1 has 16 sectors of 512 bytes, records 1-16" + rom},
        {"a CRC error", crcError, "track 1 record 5: a CRC error, which stops the ROM's read"},
        {"another cylinder's ID", elsewhere, "track 1 record 3: its ID names cylinder 9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::HeaderImageSpec spec;
        spec.tracks[0] = test::standardTrack(0, 16);
        spec.tracks[1] = c.track1;
        spec.tracks[2] = test::standardTrack(2, 16);
        test::TempDir dir;
        const std::string image = dir.file("disk.d88");
        const std::vector<uint8_t> original = test::makeHeaderImage(spec).bytes;
        test::writeFile(image, original);
        test::writeFile(dir.file("p.bin"), program(20 * 256));
        expectOneLineError(run({"boot", image, dir.file("p.bin")}), 1,
                           ": the built-in ROM could not boot it: " + c.problem);
        EXPECT_EQ(test::readFile(image), original);

        // The same disk with a boot header for 20 sectors written by hand.
        spec.tracks[0][0].data = disktool::bootSector({20, 0x4000, 0x4000, "by hand"});
        test::writeFile(image, test::makeHeaderImage(spec).bytes);
        const Result info = run({"info", image});
        EXPECT_TRUE(contains(info.out, "Kivrel boot disk \"by hand\", 20 sectors")) << info.out;
        EXPECT_TRUE(contains(info.out, "  boot program: " + c.problem)) << info.out;
    }
}

// Only the tracks under the program count, and within a track only the
// record numbers: a track of another shape after the program, or records
// laid out in another order on the track, boot as any other disk.
TEST(DiskToolBoot, WhatTheRomReadsIsAllThatCounts) {
    test::HeaderImageSpec spec;
    std::vector<test::SectorSpec> interleaved;
    // The position (i%2)*8 + i/2 takes records 1, 9, 2, 10 and so on, so record 2 is third on the
    // track. The 15-sector program fits in track 0 sectors 2-16, so track 1's 18 sectors are never
    // read.
    for (int i = 0; i < 16; ++i) // records 1 9 2 10 3 11 ...
        interleaved.push_back(test::standardTrack(0, 16)[(i % 2) * 8 + i / 2]);
    spec.tracks[0] = interleaved;
    spec.tracks[1] = test::standardTrack(1, 18);
    test::TempDir dir;
    const std::string image = dir.file("disk.d88");
    const test::HeaderImage header = test::makeHeaderImage(spec);
    test::writeFile(image, header.bytes);
    const std::vector<uint8_t> code = program(15 * 256);
    test::writeFile(dir.file("p.bin"), code);
    ASSERT_EQ(run({"boot", image, dir.file("p.bin")}).err, "");
    // Record 2 is the third record on the track: the program's first sector.
    const std::vector<uint8_t> bytes = test::readFile(image);
    // Record 2 sits after two 272-byte records, and its data starts after its own 16-byte record
    // header.
    const size_t record2 = header.trackOffsets.at(0) + 2 * (16 + 256) + 16;
    EXPECT_TRUE(std::equal(code.begin(), code.begin() + 256, bytes.begin() + record2));
    const Result info = run({"info", image});
    EXPECT_TRUE(contains(info.out, "the built-in ROM reads them from track 0 sectors 2-16\n"))
        << info.out;
    EXPECT_TRUE(contains(info.out, "Problems:   none")) << info.out;

    // A 20-sector program does reach track 1, so the same image is now refused.
    test::writeFile(dir.file("q.bin"), program(20 * 256));
    expectOneLineError(run({"boot", image, dir.file("q.bin")}), 1, "track 1 has 18 sectors");
}

// ---------------------------------------------------------------- put and get

TEST(DiskToolSectors, PutRunsOnIntoTheNextTrackAndGetReadsItBack) {
    test::TempDir dir;
    const std::string image = dir.file("disk.1dd");
    const std::vector<uint8_t> original = test::makeRawImage(80);
    test::writeFile(image, original);
    // An unusual mode, to check below that put keeps it.
    chmod(image.c_str(), 0604);
    const std::vector<uint8_t> data = program(300);
    test::writeFile(dir.file("in.bin"), data);
    // Track 2 sector 16 starts at 2×4,096 + 15×256 = 12,032. 300 bytes fill that sector and 44
    // bytes of track 3 sector 1, whose remaining bytes are zeroed up to 3×4,096+256.
    ASSERT_EQ(run({"put", image, "2", "16", dir.file("in.bin")}).err, "");
    std::vector<uint8_t> expected = original;
    std::copy(data.begin(), data.end(), expected.begin() + 2 * 4096 + 15 * 256);
    std::fill(expected.begin() + 2 * 4096 + 15 * 256 + 300, expected.begin() + 3 * 4096 + 256, 0);
    EXPECT_EQ(test::readFile(image), expected);
    struct stat st {};
    ASSERT_EQ(stat(image.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0604u);

    // Three sectors from the same start: track 2 sector 16 and track 3 sectors 1 and 2, 768 bytes
    // in all.
    ASSERT_EQ(run({"get", image, "2", "16", dir.file("out.bin"), "--count", "3"}).err, "");
    const std::vector<uint8_t> out = test::readFile(dir.file("out.bin"));
    ASSERT_EQ(out.size(), 768u);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), expected.begin() + 2 * 4096 + 15 * 256));
}

// Header images: sectors are found by their record number, as the floppy
// controller finds them, whatever their order and size.
TEST(DiskToolSectors, HeaderImageSectorsByRecordNumber) {
    test::HeaderImageSpec spec;
    // Swapping the first and last records leaves record 1 in the fourth position, so reading by
    // position would give the wrong data.
    std::vector<test::SectorSpec> track = test::standardTrack(3, 4, 2); // 4 x 512 bytes
    std::swap(track[0], track[3]);                                      // records 4 2 3 1
    spec.tracks[3] = track;
    const test::HeaderImage header = test::makeHeaderImage(spec);
    test::TempDir dir;
    const std::string image = dir.file("disk.d88");
    test::writeFile(image, header.bytes);
    ASSERT_EQ(run({"get", image, "3", "1", dir.file("r1.bin")}).err, "");
    // track[3] now holds record 1's data, so this proves get looks the record up by number.
    EXPECT_EQ(test::readFile(dir.file("r1.bin")), track[3].data);
    const std::vector<uint8_t> data(512, 0xA5);
    test::writeFile(dir.file("in.bin"), data);
    ASSERT_EQ(run({"put", image, "3", "1", dir.file("in.bin")}).err, "");
    std::vector<uint8_t> expected = header.bytes;
    // Record 1's data lies after three 528-byte records (16 + 512) and its own 16-byte record
    // header.
    const size_t record1 = header.trackOffsets.at(3) + 3 * (16 + 512) + 16;
    std::copy(data.begin(), data.end(), expected.begin() + static_cast<std::ptrdiff_t>(record1));
    EXPECT_EQ(test::readFile(image), expected);
    const Result info = run({"info", image});
    EXPECT_TRUE(contains(info.out, "  3       4 sectors of 512 bytes, records 4 2 3 1"))
        << info.out;
}

TEST(DiskToolSectors, RefusalsLeaveTheImageAsItWas) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments; // after the image
        size_t dataSize;
        int status;
        const char* message;
    };
    // Each case is run against a 70-track raw image. 257 bytes from track 69 sector 16 need a
    // second sector on track 70, which does not exist. "get past the end" reads sectors 15 and 16
    // and then runs off the image in the same way.
    const Case cases[] = {
        {"no sector 17", {"put", "5", "17"}, 10, 1, "track 5 has no sector 17"},
        {"past the last track",
         {"put", "69", "16"},
         257,
         1,
         "the image ends before track 70 (1 bytes"},
        {"track out of range", {"put", "84", "1"}, 10, 2, "TRACK must be"},
        {"sector 0", {"get", "0", "0"}, 0, 2, "SECTOR must be"},
        {"count 0", {"get", "0", "1", "--count", "0"}, 0, 2, "--count must be"},
        {"get past the end",
         {"get", "69", "15", "--count", "3"},
         0,
         1,
         "the image ends before track 70"},
        {"empty data", {"put", "0", "1"}, 0, 1, "is empty: nothing to write"},
        {"too few arguments", {"put", "0"}, 0, 2, "put needs IMAGE TRACK SECTOR FILE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const std::string image = dir.file("disk.1dd");
        const std::vector<uint8_t> original = test::makeRawImage(70);
        test::writeFile(image, original);
        test::writeFile(dir.file("data"), std::vector<uint8_t>(c.dataSize, 1));
        // The image path goes second, after the command word, and the output or data file goes
        // after TRACK and SECTOR when they are given. "too few arguments" gets no file at all.
        std::vector<std::string> arguments{c.arguments[0], image};
        arguments.insert(arguments.end(), c.arguments.begin() + 1, c.arguments.end());
        if (arguments.size() >= 4)
            arguments.push_back(dir.file(c.arguments[0] == "put" ? "data" : "out"));
        if (c.arguments[0] == "get" && c.arguments.size() > 3) {
            // options after the file name work as well
            std::rotate(arguments.begin() + 4, arguments.begin() + 6, arguments.end());
        }
        expectOneLineError(run(arguments), c.status, c.message);
        EXPECT_EQ(test::readFile(image), original);
        // Only the image and the data file remain: a failed get creates no output file.
        EXPECT_EQ(directoryEntries(dir.path()).size(), 2u);
    }
}

// The output of get lands whole or not at all: a directory of that name
// stays, and no temporary file is left beside it.
TEST(DiskToolSectors, AFailedWriteLeavesNoTemporaryFile) {
    test::TempDir dir;
    const std::string image = dir.file("disk.1dd");
    test::writeFile(image, test::makeRawImage(70));
    // A directory where get's output file should go, so that the final write cannot land there.
    ASSERT_EQ(mkdir(dir.file("taken").c_str(), 0755), 0);
    const Result r = run({"get", image, "0", "1", dir.file("taken")});
    expectOneLineError(r, 1, "cannot write");
    // Still only the image and the directory, and the directory is still empty.
    EXPECT_EQ(directoryEntries(dir.path()).size(), 2u);
    EXPECT_TRUE(directoryEntries(dir.file("taken")).empty());
    // A missing parent directory is refused with the same message.
    expectOneLineError(run({"get", image, "0", "1", dir.file("missing/out.bin")}), 1,
                       "cannot write");
}

// The image seen through a link stays a link, a second name of it keeps
// leading to the changed image, and its owner, group and mode stay.
TEST(DiskToolSectors, AChangedImageKeepsItsLinksAndOwner) {
    test::TempDir dir;
    std::filesystem::create_directory(dir.file("disks"));
    const std::string image = dir.file("disks/game.d88");
    const std::string link = dir.file("game.d88");
    ASSERT_EQ(run({"create", image, "--type", "header", "--tracks", "2"}).status, 0);
    std::filesystem::create_symlink("disks/game.d88", link);
    // Changing the owner needs root, so the uid and gid checks run only then. The mode check
    // always runs.
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(image.c_str(), 12345, 23456), 0);
    }
    ASSERT_EQ(::chmod(image.c_str(), 0640), 0);
    // After each put: the symlink is still a symlink, the real file keeps mode 0640 (and its owner
    // when root), and reading through the link shows the new sector.
    const auto expectKept = [&](uint8_t value) {
        EXPECT_TRUE(std::filesystem::is_symlink(link));
        struct stat status {};
        ASSERT_EQ(::stat(image.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0640u);
        if (root) {
            EXPECT_EQ(status.st_uid, 12345u);
            EXPECT_EQ(status.st_gid, 23456u);
        }
        ASSERT_EQ(run({"get", link, "1", "3", dir.file("out.bin")}).err, "");
        EXPECT_EQ(test::readFile(dir.file("out.bin")), std::vector<uint8_t>(256, value));
    };
    test::writeFile(dir.file("a.bin"), std::vector<uint8_t>(256, 0xAA));
    ASSERT_EQ(run({"put", link, "1", "3", dir.file("a.bin")}).err, "");
    expectKept(0xAA);

    // A second hard link. Writing through it must reach the same file, so both names read alike
    // and the directory still holds exactly the two names.
    ASSERT_EQ(::link(image.c_str(), dir.file("disks/copy.d88").c_str()), 0);
    test::writeFile(dir.file("b.bin"), std::vector<uint8_t>(256, 0xBB));
    ASSERT_EQ(run({"put", dir.file("disks/copy.d88"), "1", "3", dir.file("b.bin")}).err, "");
    expectKept(0xBB);
    EXPECT_EQ(test::readFile(image), test::readFile(dir.file("disks/copy.d88")));
    EXPECT_EQ(directoryEntries(dir.file("disks")).size(), 2u);
}

TEST(DiskToolProtect, TheFlagBitAlone) {
    test::HeaderImageSpec spec;
    // A bit other than the protect flag is already set, so the test can show that only 0x10 is
    // changed.
    spec.protect = 0x01;
    spec.tracks[0] = test::standardTrack(0, 16);
    test::TempDir dir;
    const std::string image = dir.file("disk.d88");
    const std::vector<uint8_t> original = test::makeHeaderImage(spec).bytes;
    test::writeFile(image, original);
    ASSERT_EQ(run({"protect", image, "on"}).err, "");
    std::vector<uint8_t> expected = original;
    // 0x01 | 0x10: on adds the flag bit and keeps the other bit, and off restores the original
    // bytes exactly.
    expected[26] = 0x11;
    EXPECT_EQ(test::readFile(image), expected);
    test::writeFile(dir.file("in.bin"), {1});
    expectOneLineError(run({"put", image, "0", "1", dir.file("in.bin")}), 1, "write-protected");
    ASSERT_EQ(run({"protect", image, "off"}).err, "");
    EXPECT_EQ(test::readFile(image), original);

    test::writeFile(dir.file("raw.1dd"), test::makeRawImage(70));
    expectOneLineError(run({"protect", dir.file("raw.1dd"), "on"}), 1,
                       "raw images have no protect flag");
    // A wrong word is a usage error (status 2), unlike the raw-image refusal (status 1).
    expectOneLineError(run({"protect", image, "maybe"}), 2, "on or off");
}

// ---------------------------------------------------------------- info

std::vector<uint8_t> withU32(std::vector<uint8_t> bytes, size_t offset, uint32_t value) {
    // bytes is a copy, so each case gets its own changed image and the original stays intact.
    putU32(&bytes[offset], value);
    return bytes;
}

TEST(DiskToolInfo, ImagesTheDrivesRefuse) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* message;
    };
    std::vector<uint8_t> badMedia(1000, 0);
    std::vector<uint8_t> huge(500001, 0);
    huge[27] = 0x40;
    // 286,721 bytes is not the raw 70-track size, so the file is judged as a header image and its
    // zero media byte is rejected. 500,001 bytes with a valid media byte still exceeds the 500,000
    // limit.
    const Case cases[] = {
        {"empty file", {}, "it is 0 bytes: neither a raw image"},
        {"short of a header", std::vector<uint8_t>(687, 0x40), "688-byte header"},
        {"one byte more than a raw image", std::vector<uint8_t>(286721, 0),
         "media type (byte 27) is 00"},
        {"bad media", badMedia, "not 30 or 40"},
        {"too large", huge, "at most 500000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        test::writeFile(dir.file("bad.img"), c.bytes);
        expectOneLineError(run({"info", dir.file("bad.img")}), 1, c.message);
    }
    // A missing file and a directory are refused with status 1, the same as a bad image.
    expectOneLineError(run({"info", "/nonexistent/disk.img"}), 1,
                       "cannot open it: No such file or directory");
    test::TempDir dir;
    expectOneLineError(run({"info", dir.path()}), 1, "it is a directory");
}

TEST(DiskToolInfo, WhatIsWrongWithADamagedImage) {
    test::HeaderImageSpec base;
    base.tracks[0] = test::standardTrack(0, 16);
    base.tracks[1] = test::standardTrack(1, 16);
    const test::HeaderImage good = test::makeHeaderImage(base);
    // Track 1's offset in the good image. The variants keep track 0 unchanged, so their track 1
    // starts at the same place.
    const uint32_t track1 = good.trackOffsets.at(1);

    auto shortTrack = base;
    // The first record's sector count sits 4 bytes into the track, at track1 + 4. Setting it to 16
    // on a track of 15 records makes it promise one more record than exists.
    shortTrack.tracks[1].pop_back(); // 15 records, each announcing 15: then announce 16
    std::vector<uint8_t> announced = test::makeHeaderImage(shortTrack).bytes;
    putU16(&announced[track1 + 4], 16);

    auto oddRecords = base;
    // Separate faults in records 3, 4 and 5, and record 6 renumbered to 5, so that record number
    // appears twice. Each one must be listed.
    oddRecords.tracks[1][2].cylinder = 7;
    oddRecords.tracks[1][3].sizeCode = 2;
    oddRecords.tracks[1][4].density = 0x40;
    oddRecords.tracks[1][5].record = 5;

    std::vector<uint8_t> cutData = good.bytes;
    cutData.resize(cutData.size() - 100);
    // The size field is corrected to the shortened length, so the only fault left is the last
    // record's data: 256 announced, 156 present.
    putU32(&cutData[28], static_cast<uint32_t>(cutData.size()));

    auto longTrack = base;
    // 14 × 1,040 = 14,560 bytes, more than the 14,336 the drive reads of a track.
    longTrack.tracks[1] = test::standardTrack(1, 14, 3); // 14 x (16 + 1024) bytes

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::vector<std::string> problems;
    };
    // withU32 writes at 32 + 4 × track, so slot 100 is an entry past track 83 that still lies
    // inside the 688-byte header (164 four-byte slots after byte 32).
    const Case cases[] = {
        {"disk size field",
         withU32(good.bytes, 28, 5000),
         {"the disk size field (byte 28) says 5,000 bytes"}},
        {"track beyond the file",
         withU32(good.bytes, 32 + 4 * 5, 900000),
         {"track 5 starts at 900,000, beyond the end of the file"}},
        {"track inside the header",
         withU32(good.bytes, 32 + 4 * 6, 100),
         {"track 6 starts at 100, inside the 688-byte header"}},
        {"table entry above 83",
         withU32(good.bytes, 32 + 4 * 100, track1),
         {"1 track table entry above 83"}},
        {"fewer records than announced",
         announced,
         {"track 1: the first record announces 16 sectors, but only 15"}},
        {"odd records",
         test::makeHeaderImage(oddRecords).bytes,
         {"track 1 record 3: its ID names cylinder 7",
          "track 1 record 4: size code 2 stands for 512 bytes, the record holds 256",
          "track 1 record 5: single density", "track 1 record 5 appears more than once"}},
        {"data cut off",
         cutData,
         {"track 1 record 16: 256 data bytes announced, 156 inside the track"}},
        {"a track longer than the buffer",
         test::makeHeaderImage(longTrack).bytes,
         {"track 1 is 14,560 bytes; the drive reads only its first 14,336"}},
        {"announces no sectors",
         [&] {
             auto b = good.bytes;
             putU16(&b[track1 + 4], 0);
             return b;
         }(),
         {"track 1 holds 4,352 bytes but its first record announces no sectors"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        test::writeFile(dir.file("damaged.d88"), c.bytes);
        const Result r = run({"info", dir.file("damaged.d88")});
        // Damage is reported rather than refused: info still succeeds and lists each problem
        // indented under "Problems:".
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(contains(r.out, "Problems:\n")) << r.out;
        for (const std::string& p : c.problems)
            EXPECT_TRUE(contains(r.out, "  " + p)) << p << "\n" << r.out;
    }
}

TEST(DiskToolInfo, BootHeadersTheRomRefuses) {
    struct Case {
        const char* name;
        uint8_t version, count;
        uint16_t load, entry;
        const char* problem;
    };
    // 32 sectors are 0x2000 bytes, so a load at E000 would reach FFFF, past FBFF. One sector from
    // 8000 ends at 80FF, so an entry at 8100 is outside the program.
    const Case cases[] = {
        {"version", 2, 1, 0x4000, 0x4000, "header version 2 is not known"},
        {"no sectors", 1, 0, 0x4000, 0x4000, "no sectors to load"},
        {"under the ROM", 1, 1, 0x3000, 0x3000, "load address 3000 is in the ROM area"},
        {"too long", 1, 0x20, 0xE000, 0xE000, "32 sectors from E000 run past FBFF"},
        {"entry", 1, 1, 0x8000, 0x8100, "entry 8100 lies outside the program 8000-80FF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = test::makeRawImage(70);
        // A raw image's first sector starts at byte 0, so the header is written there: "KIVREL",
        // version, count, then load and entry as 16-bit values.
        std::copy_n("KIVREL", 6, bytes.begin());
        bytes[6] = c.version;
        bytes[7] = c.count;
        putU16(&bytes[8], c.load);
        putU16(&bytes[10], c.entry);
        test::TempDir dir;
        test::writeFile(dir.file("boot.1dd"), bytes);
        const Result r = run({"info", dir.file("boot.1dd")});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(contains(r.out, "Boot:       Kivrel boot header that the ROM refuses"))
            << r.out;
        EXPECT_TRUE(contains(r.out, "  boot header: " + std::string(c.problem))) << r.out;
    }
}

// ---------------------------------------------------------------- locks

// A Kivrel window holds the lock of an image in its drive: a command that
// would change the image gives up after its wait with one line, and the
// image stays as it was. Reading it is no change.
TEST(DiskToolLock, AnImageInUseIsRefusedWhileReadingGoesOn) {
    test::TempDir dir;
    const std::string image = dir.file("disk.d88");
    ASSERT_EQ(run({"create", image, "--type", "header", "--tracks", "2"}).status, 0);
    const std::vector<uint8_t> original = test::readFile(image);
    test::writeFile(dir.file("p.bin"), program(300));
    // Open the image read-write and take its lock without waiting, as a running emulator holding
    // the disk in a drive does.
    HostFile inserted;
    ASSERT_TRUE(inserted.open(image, HostFile::Mode::ReadWrite));
    ASSERT_TRUE(lockDescriptor(inserted.descriptor(), LockWait::No));
    const std::vector<std::vector<std::string>> changes = {
        {"put", image, "0", "1", dir.file("p.bin")},
        {"boot", image, dir.file("p.bin")},
        {"protect", image, "on"},
        {"create", image, "--force"},
    };
    for (const auto& arguments : changes) {
        SCOPED_TRACE(arguments[0]);
        // Each of the four changing commands, including create --force, gives up after the 50 ms
        // wait with status 1 and leaves the bytes unchanged.
        expectOneLineError(run(arguments, std::chrono::milliseconds(50)), 1,
                           image + ": the image is in use: another program holds its lock");
        EXPECT_EQ(test::readFile(image), original);
    }
    EXPECT_EQ(run({"info", image}).status, 0);
    EXPECT_EQ(run({"get", image, "0", "1", dir.file("out.bin")}).err, "");
    // Closing the handle releases the lock, and the same put then succeeds.
    inserted.close();
    EXPECT_EQ(run({"put", image, "0", "1", dir.file("p.bin")}).err, "");
}

// ---------------------------------------------------------------- the program

struct ProgramRun {
    int status = -1;
    std::string out, err;
};

// Runs the built kivrel-disk through the shell, with standard output and standard error sent to
// files in dir. The arguments are pasted in as they are, so callers quote paths themselves. A run
// killed by a signal reports -1.
ProgramRun runProgram(const test::TempDir& dir, const std::string& arguments) {
    const std::string command = std::string("'") + KIVREL_DISK_TOOL + "' " + arguments + " >'" +
                                dir.file("out") + "' 2>'" + dir.file("err") + "'";
    ProgramRun r;
    const int status = std::system(command.c_str());
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const auto out = test::readFile(dir.file("out"));
    const auto err = test::readFile(dir.file("err"));
    r.out.assign(out.begin(), out.end());
    r.err.assign(err.begin(), err.end());
    return r;
}

TEST(DiskToolProgram, HelpStatusesAndErrorLines) {
    test::TempDir dir;
    const ProgramRun help = runProgram(dir, "--help");
    EXPECT_EQ(help.status, 0);
    for (const char* command : {"create IMAGE", "info IMAGE", "boot IMAGE PROGRAM", "put IMAGE",
                                "get IMAGE", "protect IMAGE"})
        EXPECT_TRUE(contains(help.out, command)) << command;
    // Help after a command prints the same text as the general help.
    EXPECT_EQ(runProgram(dir, "info --help").out, help.out);

    const ProgramRun none = runProgram(dir, "");
    EXPECT_EQ(none.status, 2);
    EXPECT_EQ(none.err, "kivrel-disk: no command given (kivrel-disk --help shows the usage)\n");
    const ProgramRun unknown = runProgram(dir, "format x.img");
    EXPECT_EQ(unknown.status, 2);
    EXPECT_EQ(unknown.err,
              "kivrel-disk: unknown command format (kivrel-disk --help shows the usage)\n");
    // A missing image gives status 1 and a message naming the full path, with nothing on standard
    // output.
    const ProgramRun missing = runProgram(dir, "info '" + dir.file("none.img") + "'");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "kivrel-disk: " + dir.file("none.img") +
                               ": cannot open it: No such file or directory\n");
    EXPECT_TRUE(missing.out.empty());
}

// kivrel-disk programs changing one image at the same time: each waits for
// the others, and every change is in the image at the end.
TEST(DiskToolProgram, ConcurrentWritersLoseNoChange) {
    test::TempDir dir;
    const std::string image = dir.file("disk.1dd");
    test::writeFile(image, test::makeRawImage(70));
    constexpr int kWriters = 8;
    for (int round = 0; round < 3; ++round) {
        // Starts all eight puts in the background, remembers their process ids, waits for each one
        // and exits 1 if any of them failed, so a writer that gives up on the lock fails the
        // round.
        const std::string script = "pids=; for i in 1 2 3 4 5 6 7 8; do '" +
                                   std::string(KIVREL_DISK_TOOL) + "' put '" + image + "' " +
                                   std::to_string(round) + " $i '" + dir.path() +
                                   "'$i.bin & pids=\"$pids $!\"; done; s=0; "
                                   "for p in $pids; do wait $p || s=1; done; exit $s";
        for (int i = 1; i <= kWriters; ++i)
            test::writeFile(dir.file(std::to_string(i) + ".bin"),
                            std::vector<uint8_t>(256, static_cast<uint8_t>(round * 16 + i)));
        const test::CommandResult r = test::runCommand(script);
        ASSERT_EQ(r.status, 0) << r.output;
    }
    const std::vector<uint8_t> bytes = test::readFile(image);
    for (int round = 0; round < 3; ++round)
        for (int i = 1; i <= kWriters; ++i) {
            // Track round starts at round × 16 sectors and sector i is the (i−1)th on it, so round
            // 2, writer 8 lands at sector 39, byte 9,984. Checking the first and last bytes shows
            // that each whole sector of every round survived the others' writes.
            const size_t sector = static_cast<size_t>(round * 16 + i - 1) * 256;
            EXPECT_EQ(bytes[sector], round * 16 + i) << "track " << round << " sector " << i;
            EXPECT_EQ(bytes[sector + 255], round * 16 + i) << "track " << round << " sector " << i;
        }
}

} // namespace
} // namespace kivrel
