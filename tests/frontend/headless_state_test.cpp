// SPDX-License-Identifier: GPL-3.0-or-later
// kivrel-headless with --dir, --load-state, --save-state and a snapshot on
// its command line, run as a user's script runs it.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "frontend/settings_file.h"
#include "support/test_machine.h"

namespace kivrel {
namespace {

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class HeadlessState : public ::testing::Test {
  protected:
    void SetUp() override {
        // The test program as the system ROM of the directory, and a ROM of
        // NOPs that touches no RAM, to tell a loaded state from a run.
        std::filesystem::copy_file(KIVREL_Z80_DIR "/machine_state.bin", dir.file("smcrom.dat"));
        std::ofstream(dir.file("nop.rom"), std::ios::binary) << std::string(16384, '\0');
    }

    int run(const std::string& arguments) {
        const std::string command = std::string(KIVREL_HEADLESS) + " --dir " + dir.path() + " " +
                                    arguments + " 2>" + dir.file("stderr.txt");
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // RAM after a run from the NOP ROM for no frame: what was loaded.
    std::vector<uint8_t> loadedRam(const std::string& arguments) {
        EXPECT_EQ(run("--rom " + dir.file("nop.rom") + " --frames 0 --dump-ram " +
                      dir.file("ram.bin") + " " + arguments),
                  0);
        return test::readBinary(dir.file("ram.bin"));
    }

    test::TempDir dir;
};

TEST_F(HeadlessState, SavedStateLoadsBeforeTheFirstFrame) {
    std::ofstream(dir.file("Kivrel.ini")) << "[Other]\nx=1\n";
    ASSERT_EQ(run("--frames 2 --save-state " + dir.file("run.sm7")), 0);
    EXPECT_EQ(test::readBinary(dir.file("run.sm7")).size(), 104930u);
    // The settings file was written at exit, keeping what it held; the save
    // went through the menu command's dialog, which sets StatusDir.
    const std::string ini = readText(dir.file("Kivrel.ini"));
    EXPECT_EQ(ini.substr(0, 12), "[Other]\nx=1\n");
    EXPECT_EQ(parseSettings(ini).statusDir, dir.path());

    const std::vector<uint8_t> ram = loadedRam("--load-state " + dir.file("run.sm7"));
    ASSERT_EQ(ram.size(), 65536u);
    EXPECT_EQ(ram[0x8042], 0x42);
    EXPECT_EQ(ram[0x80FF], 0xFF);
}

TEST_F(HeadlessState, SnapshotOnTheCommandLineAndTheAutomaticSnapshot) {
    ASSERT_EQ(run("--frames 2 --save-state " + dir.file("named.sm7")), 0);
    EXPECT_EQ(loadedRam(dir.file("named.sm7"))[0x8042], 0x42);

    // "保存して終了" left SaveExit and the automatic snapshot behind.
    std::filesystem::rename(dir.file("named.sm7"), dir.file("autosave.sm7"));
    std::ofstream(dir.file("Kivrel.ini")) << "[Kivrel]\nSaveExit=true\n";
    EXPECT_EQ(loadedRam("")[0x8042], 0x42);
    EXPECT_FALSE(parseSettings(readText(dir.file("Kivrel.ini"))).saveExit);
    // Restored once: the next start begins from the ROM.
    EXPECT_EQ(loadedRam("")[0x8042], 0x00);
}

TEST_F(HeadlessState, FailedLoadEndsTheRun) {
    EXPECT_EQ(run("--load-state " + dir.file("missing.sm7")), 1);
    EXPECT_NE(readText(dir.file("stderr.txt")).find("ファイルが開けません。"), std::string::npos);
    EXPECT_EQ(run(dir.file("missing.sm7")), 1);
    std::ofstream(dir.file("bad.sm7")) << "not a snapshot";
    EXPECT_EQ(run("--load-state " + dir.file("bad.sm7")), 1);
    EXPECT_NE(readText(dir.file("stderr.txt")).find("ファイルが違います。"), std::string::npos);
}

} // namespace
} // namespace kivrel
