#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "config/program_files.h"
#include "support/test_machine.h"

namespace kivrel {
namespace {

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

TEST(ProgramFiles, RomFilesAreFoundInBothDirectories) {
    test::TempDir program, data;
    ProgramFiles files;
    files.programDir = program.path();
    files.fixedDir = data.path();
    std::ofstream(program.file("smcrom.dat")) << "program";
    std::ofstream(program.file("kanjirom.dat")) << "program";
    std::ofstream(data.file("kanjirom.dat")) << "user";
    EXPECT_EQ(files.findReadable("smcrom.dat"), program.file("smcrom.dat"));
    EXPECT_EQ(files.findReadable("kanjirom.dat"), data.file("kanjirom.dat"));
    EXPECT_EQ(files.findReadable("FDD_SEEK.WAV"), data.file("FDD_SEEK.WAV"));
}

} // namespace
} // namespace kivrel
