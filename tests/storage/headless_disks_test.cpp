// SPDX-License-Identifier: GPL-3.0-or-later
// kivrel-headless with disk images on its command line: drive A, then B,
// inserted as at start-up; sectors the program writes are in the files at
// the end of the run, and archive images change only in memory.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>

#include "disk_fixtures.h"
#include "support/test_machine.h"

namespace kivrel {
namespace {

using test::makeRawImage;
using test::readFile;
using test::writeFile;

int runHeadless(const std::string& arguments, const std::string& errors) {
    const std::string command = std::string(KIVREL_HEADLESS) +
                                " --rom " KIVREL_Z80_DIR "/write_sectors.bin --frames 3 " +
                                arguments + " 2>" + errors;
    return std::system(command.c_str());
}

TEST(HeadlessDisks, WrittenSectorsAreInTheImageFilesAfterTheRun) {
    test::TempDir dir;
    const std::string a = dir.file("a.1dd"), b = dir.file("b.1dd");
    writeFile(a, makeRawImage(80));
    writeFile(b, makeRawImage(70));
    ASSERT_EQ(runHeadless("'" + a + "' '" + b + "'", dir.file("errors.txt")), 0);
    std::vector<uint8_t> expectedA = makeRawImage(80), expectedB = makeRawImage(70);
    for (int i = 0; i < 256; ++i) {
        expectedA[2 * 256 + i] = static_cast<uint8_t>(i);
        expectedB[2 * 4096 + i] = static_cast<uint8_t>(i);
    }
    EXPECT_EQ(readFile(a), expectedA);
    EXPECT_EQ(readFile(b), expectedB);
    EXPECT_TRUE(readFile(dir.file("errors.txt")).empty());
}

TEST(HeadlessDisks, ArchivesStayUnchangedAndBadDisksAreReported) {
    test::TempDir dir;
    const std::string zip = dir.file("disk.zip");
    writeFile(zip, test::makeZip({{"disk.1dd", makeRawImage(80)}}));
    const std::vector<uint8_t> before = readFile(zip);
    // Longer than any path the system names.
    const std::string tooLong = dir.path() + std::string(4100, 'x') + ".1dd";
    // The disk that could not be inserted ends the run with a failure.
    const int status = runHeadless("'" + zip + "' '" + tooLong + "'", dir.file("errors.txt"));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(readFile(zip), before);
    const std::vector<uint8_t> errors = readFile(dir.file("errors.txt"));
    const std::string text(errors.begin(), errors.end());
    EXPECT_NE(text.find("ファイルが正しくありません。"), std::string::npos) << text;
}

} // namespace
} // namespace kivrel
