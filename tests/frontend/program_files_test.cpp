// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "frontend/program_files.h"
#include "support/test_machine.h"

namespace kivrel {
namespace {

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

TEST(ProgramFiles, DirectoryOfAPath) {
    EXPECT_EQ(directoryOf("/usr/bin/kivrel"), "/usr/bin/");
    EXPECT_EQ(directoryOf("/kivrel"), "/");
    EXPECT_EQ(directoryOf("/home/user/states/"), "/home/user/states/");
    EXPECT_EQ(directoryOf("kivrel"), "");
}

TEST(ProgramFiles, UserDataDirectory) {
    EXPECT_EQ(userDataDirectory("/data", "/home/user"), "/data/Kivrel/");
    EXPECT_EQ(userDataDirectory("/data/", "/home/user"), "/data/Kivrel/");
    EXPECT_EQ(userDataDirectory(nullptr, "/home/user"), "/home/user/.local/share/Kivrel/");
    EXPECT_EQ(userDataDirectory("", "/home/user/"), "/home/user/.local/share/Kivrel/");
    EXPECT_EQ(userDataDirectory("relative/data", "/home/user"), "/home/user/.local/share/Kivrel/");
    EXPECT_EQ(userDataDirectory(nullptr, nullptr), "");
    EXPECT_EQ(userDataDirectory(nullptr, "relative"), "");
}

TEST(ProgramFiles, WritableProgramDirectoryKeepsEverything) {
    test::TempDir program, data;
    const ProgramFiles files = locateProgramFiles(program.file("kivrel"), data.file("Kivrel/"));
    EXPECT_EQ(files.programDir, program.path());
    EXPECT_EQ(files.fixedDir, program.path());
    EXPECT_EQ(files.settingsPath(), program.file("Kivrel.ini"));
    EXPECT_EQ(files.autosavePath(), program.file("autosave.sm7"));
    EXPECT_FALSE(std::filesystem::exists(data.file("Kivrel")));
    // The write check leaves nothing behind.
    EXPECT_TRUE(std::filesystem::is_empty(program.path()));
}

TEST(ProgramFiles, UnwritableProgramDirectoryWritesToTheUserDataDirectory) {
    test::TempDir data;
    // A directory nobody can create files in: it does not exist. (Tests may
    // run as root, for whom permissions do not stop writing.)
    const std::string programDir = data.file("missing/bin/");
    const ProgramFiles files =
        locateProgramFiles(programDir + "kivrel", data.file("share/Kivrel/"));
    EXPECT_EQ(files.programDir, programDir);
    EXPECT_EQ(files.fixedDir, data.file("share/Kivrel/"));
    EXPECT_TRUE(std::filesystem::is_directory(files.fixedDir));
    EXPECT_EQ(files.settingsPath(), data.file("share/Kivrel/Kivrel.ini"));
    EXPECT_EQ(files.autosavePath(), data.file("share/Kivrel/autosave.sm7"));
}

TEST(ProgramFiles, FilesToReadAreFoundInEveryDirectoryInOrder) {
    test::TempDir program, data, shared;
    ProgramFiles files;
    files.programDir = program.path();
    files.fixedDir = data.path();
    files.sharedDir = shared.path();
    EXPECT_EQ(files.readOnlyDirectories(),
              (std::vector<std::string>{program.path(), shared.path()}));
    std::ofstream(shared.file("smcrom.dat")) << "shared";
    std::ofstream(shared.file("kanjirom.dat")) << "shared";
    std::ofstream(shared.file("FDD_RW.WAV")) << "shared";
    std::ofstream(program.file("smcrom.dat")) << "program";
    std::ofstream(program.file("kanjirom.dat")) << "program";
    std::ofstream(data.file("kanjirom.dat")) << "user";
    std::filesystem::create_directory(data.file("FDD_RW.WAV"));
    EXPECT_EQ(files.findReadable("smcrom.dat"), program.file("smcrom.dat"));
    EXPECT_EQ(files.findReadable("kanjirom.dat"), data.file("kanjirom.dat"));
    // A directory of the name is not the file.
    EXPECT_EQ(files.findReadable("FDD_RW.WAV"), shared.file("FDD_RW.WAV"));
    EXPECT_EQ(files.findReadable("FDD_SEEK.WAV"), data.file("FDD_SEEK.WAV"));

    // A portable copy: one directory, looked at once.
    const ProgramFiles portable = ProgramFiles::inDirectory(program.path());
    EXPECT_TRUE(portable.readOnlyDirectories().empty());
}

// An installed program finds its data directory at ../share/kivrel from
// its own directory, wherever the installation was put, and writes to the
// user's data directory even when its own folder could take the files.
TEST(ProgramFiles, InstalledProgramReadsItsDataDirectoryAndWritesToTheUsers) {
    test::TempDir prefix, data;
    std::filesystem::create_directories(prefix.file("bin"));
    const std::string program = prefix.file("bin/kivrel");
    const ProgramFiles portable = locateProgramFiles(program, data.file("Kivrel/"));
    EXPECT_EQ(portable.sharedDir, "");
    EXPECT_EQ(portable.fixedDir, prefix.file("bin/"));

    std::filesystem::create_directories(prefix.file("share/kivrel"));
    const ProgramFiles installed = locateProgramFiles(program, data.file("Kivrel/"));
    EXPECT_EQ(installed.sharedDir, prefix.file("share/kivrel/"));
    EXPECT_EQ(installed.fixedDir, data.file("Kivrel/"));
    EXPECT_EQ(installed.readOnlyDirectories(),
              (std::vector<std::string>{prefix.file("bin/"), prefix.file("share/kivrel/")}));
    EXPECT_TRUE(std::filesystem::is_empty(prefix.file("bin")));
    // Without a home for the user's files, the program's folder serves.
    EXPECT_EQ(locateProgramFiles(program, "").fixedDir, prefix.file("bin/"));
    EXPECT_EQ(locateProgramFiles("kivrel", "").sharedDir, "");
}

// The first start of an installed program: the demonstration disk goes
// into drive A as the user's own copy.
class FirstStart : public testing::Test {
  protected:
    FirstStart() {
        files.programDir = program.path();
        files.fixedDir = data.path();
        files.sharedDir = shared.path();
        writeBytes(shared.file(ProgramFiles::kDemoDiskFileName), demoDisk);
    }
    std::string ownCopy() const { return data.file(ProgramFiles::kDemoDiskFileName); }

    test::TempDir program, data, shared;
    ProgramFiles files;
    const std::vector<uint8_t> demoDisk = std::vector<uint8_t>(286720, 0xE5);
};

TEST_F(FirstStart, DemoDiskIsCopiedForTheUserAndPutIntoDriveA) {
    const std::vector<std::string> arguments = withFirstStartDisk(files, {"state.SM7"});
    EXPECT_EQ(arguments, (std::vector<std::string>{ownCopy(), "state.SM7"}));
    EXPECT_EQ(test::readBinary(ownCopy()), demoDisk);
    EXPECT_EQ(test::readBinary(shared.file(ProgramFiles::kDemoDiskFileName)), demoDisk);
}

TEST_F(FirstStart, NoDemoDiskWhenTheUserChoseOrStartedBefore) {
    EXPECT_EQ(withFirstStartDisk(files, {"game.d88"}), std::vector<std::string>{"game.d88"});
    EXPECT_FALSE(std::filesystem::exists(ownCopy()));
    std::ofstream(files.settingsPath()) << "[Kivrel]\n";
    EXPECT_TRUE(withFirstStartDisk(files, {}).empty());
    EXPECT_FALSE(std::filesystem::exists(ownCopy()));
}

TEST_F(FirstStart, TheUsersOwnCopyIsKept) {
    const std::vector<uint8_t> played(286720, 0x42);
    writeBytes(ownCopy(), played);
    EXPECT_EQ(withFirstStartDisk(files, {}), std::vector<std::string>{ownCopy()});
    EXPECT_EQ(test::readBinary(ownCopy()), played);
}

TEST_F(FirstStart, TheInstalledDiskServesWhenNoCopyCanBeWritten) {
    // A data directory that does not exist takes no copy, even for root.
    files.fixedDir = data.file("missing/");
    const std::string installed = shared.file(ProgramFiles::kDemoDiskFileName);
    EXPECT_EQ(withFirstStartDisk(files, {}), std::vector<std::string>{installed});

    // No demonstration disk anywhere.
    std::filesystem::remove(installed);
    EXPECT_TRUE(withFirstStartDisk(files, {}).empty());
}

} // namespace
} // namespace kivrel
