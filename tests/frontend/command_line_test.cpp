// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "frontend/command_line.h"

namespace kivrel {
namespace {

struct CommandLineCase {
    const char* name;
    std::string text;
    std::string driveA, driveB; // expected image paths
    std::string snapshot;       // expected snapshot path
    bool saveExit;
    size_t errors;
};

// The settings gave both drives a disk before the command line is applied.
CommandLineState fromSettings() {
    CommandLineState state;
    state.imagePath = {"/settings/A.1dd", "/settings/B.1dd"};
    return state;
}

TEST(CommandLine, Cases) {
    // The longest path the program keeps is the system's own limit.
    const std::string long128 = "/" + std::string(4091, 'x') + ".1dd";
    const std::string long129 = "/" + std::string(4092, 'x') + ".1dd";
    const std::string longSnapshot = "/" + std::string(300, 's') + ".sm7";
    const std::vector<CommandLineCase> cases{
        {"nothing", "", "/settings/A.1dd", "/settings/B.1dd", "", false, 0},
        {"blanks only", " \t ", "/settings/A.1dd", "/settings/B.1dd", "", false, 0},
        {"one image keeps B", "a.1dd", "a.1dd", "/settings/B.1dd", "", false, 0},
        {"three images, the third ignored", "a.1dd b.img c.1dd", "a.1dd", "b.img", "", false, 0},
        {"snapshot then image", "a.sm7 b.1dd", "b.1dd", "/settings/B.1dd", "a.sm7", true, 0},
        {"image then snapshot empties B", "a.1dd x.SM7", "a.1dd", "", "x.SM7", true, 0},
        {"snapshot in mixed case", "x.Sm7", "", "/settings/B.1dd", "x.Sm7", true, 0},
        {"snapshot after both drives ignored", "a.1dd b.1dd c.sm7", "a.1dd", "b.1dd", "", false, 0},
        {"quoted path with blanks", "\"/my disks/game 1.1dd\"  b.1dd", "/my disks/game 1.1dd",
         "b.1dd", "", false, 0},
        {"quote inside a token", "ab\"cd\" e", "ab\"cd\"", "e", "", false, 0},
        {"unterminated quote", "\"/my disks/a.1dd", "/my disks/a.1dd", "/settings/B.1dd", "", false,
         0},
        {"empty quotes ignored", "\"\" b.1dd", "b.1dd", "/settings/B.1dd", "", false, 0},
        {"tab between tokens", "a.1dd\tb.1dd", "a.1dd", "b.1dd", "", false, 0},
        {"not a snapshot extension", "a.sm7.1dd b.sm", "a.sm7.1dd", "b.sm", "", false, 0},
        {"two-byte characters", "/ディスク/ゲーム.1dd", "/ディスク/ゲーム.1dd", "/settings/B.1dd",
         "", false, 0},
        {"4096 bytes fit", long128, long128, "/settings/B.1dd", "", false, 0},
        {"4097 bytes refused, B still named", long129 + " b.1dd", "", "b.1dd", "", false, 1},
        {"long snapshot path accepted", longSnapshot, "", "/settings/B.1dd", longSnapshot, true, 0},
    };
    for (const CommandLineCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CommandLineState result = applyCommandLine(c.text, fromSettings());
        EXPECT_EQ(result.imagePath[0], c.driveA);
        EXPECT_EQ(result.imagePath[1], c.driveB);
        EXPECT_EQ(result.snapshotPath, c.snapshot);
        EXPECT_EQ(result.saveExit, c.saveExit);
        EXPECT_EQ(result.errors.size(), c.errors);
        for (const std::string& e : result.errors)
            EXPECT_EQ(e, "ファイルが正しくありません。");
    }
}

TEST(CommandLine, SplitArgumentsAreTakenAsTheyAre) {
    // POSIX hosts get argv split by the shell: a blank inside an argument
    // belongs to the path.
    const CommandLineState result =
        applyCommandArguments({"/my disks/a b.1dd", "", "c.sm7"}, fromSettings());
    EXPECT_EQ(result.imagePath[0], "/my disks/a b.1dd");
    EXPECT_EQ(result.imagePath[1], "");
    EXPECT_EQ(result.snapshotPath, "c.sm7");
    EXPECT_TRUE(result.saveExit);
}

TEST(CommandLine, KeepsTheSnapshotOfTheSettingsWhenNoneIsNamed) {
    CommandLineState state = fromSettings();
    state.snapshotPath = "/program/autosave.sm7";
    state.saveExit = true;
    const CommandLineState result = applyCommandLine("a.1dd", state);
    EXPECT_EQ(result.snapshotPath, "/program/autosave.sm7");
    EXPECT_TRUE(result.saveExit);
}

} // namespace
} // namespace kivrel
