// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "frontend/profile_text.h"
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

void writeText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

Settings fromKivrelSection(const std::string& lines) {
    return parseSettings("[Kivrel]\n" + lines);
}

TEST(SettingsFile, MissingFileGivesDefaultsAndExitWritesEveryKey) {
    test::TempDir dir;
    Settings settings;
    settings.psgVolume = 3;
    EXPECT_FALSE(readSettings(dir.file("Kivrel.ini"), settings));
    EXPECT_EQ(settings, Settings{});

    ASSERT_TRUE(writeSettings(dir.file("Kivrel.ini"), settings));
    EXPECT_EQ(readText(dir.file("Kivrel.ini")),
              readText(KIVREL_TEST_SOURCE_DIR "/fixtures/defaults.ini"));
}

TEST(SettingsFile, EveryKeySurvivesARoundTrip) {
    Settings s;
    s.winPosX = -8;
    s.winPosY = 1200;
    s.frameRate = 6;
    s.startDir = "/home/user/disks/";
    s.statusDir = "/home/user/states/";
    s.bitmapDir = "/home/user/pictures/";
    s.diskA = "/home/user/disks/BASIC.1DD";
    s.diskB = "/home/user/disks/データ.img";
    s.psgVolume = 0;
    s.fddVolume = 16;
    s.beepVolume = 7;
    s.noSound = s.noBeep = s.noFdd = s.beepMode = true;
    s.dsFailAlert = false;
    s.mouseSpeed = 40;
    s.joyKey1 = 3;
    s.joyKey2 = 4;
    for (int j = 0; j < 2; ++j) {
        s.joy[j].button = {7 + j, 9 + j};
        s.joy[j].keyButton = {4, 5, 6, 7 + j};
        s.joy[j].keyCode = {0x20, 0x41, 0x0D, 0x1B + j};
        s.joy[j].keyUp = 0x1E + j;
        s.joy[j].keyLeft = 0x1D;
        s.joy[j].keyRight = 0x1C;
        s.joy[j].keyDown = 0x1F;
    }
    s.cpuSpeed = 0;
    s.dispLed = 2;
    s.capsLock = s.kanaLock = s.romaKana = s.keyMode = s.waitFdd = true;
    s.dispClock = s.dispFrame = s.saveBorder = s.dispSplash = false;
    s.line400 = s.fullMode = s.mode256 = s.useDiskTitle = s.surfMemory = true;
    for (int k = 0; k < Settings::kHistorySize; ++k) {
        s.lastDisk[k] = "/disks/game" + std::to_string(k) + ".1dd";
        s.lastDiskTitle[k] = "Game " + std::to_string(k) + " (ZIP)";
    }
    s.saveExit = true;
    s.filerIndex = 3;
    s.aspectScale = true;
    s.pauseInactive = s.rewind = false;
    s.stateSlot = 9;
    // Command names are kept in lower case, as the file's key names compare.
    s.hostKeys = {{"quicksave", "Alt+W"}, {"rewind", ""}};

    test::TempDir dir;
    ASSERT_TRUE(writeSettings(dir.file("Kivrel.ini"), s));
    Settings read;
    ASSERT_TRUE(readSettings(dir.file("Kivrel.ini"), read));
    EXPECT_EQ(read, s);
}

// Values the file may hold and what they read as.
TEST(SettingsFile, RangeRules) {
    struct Case {
        const char* line;
        std::function<int(const Settings&)> field;
        int expected;
    };
    const std::vector<Case> cases{
        {"PSG_Volume=17", [](const Settings& s) { return s.psgVolume; }, 12},
        {"PSG_Volume=-1", [](const Settings& s) { return s.psgVolume; }, 12},
        {"PSG_Volume=16", [](const Settings& s) { return s.psgVolume; }, 16},
        {"FDD_Volume=99", [](const Settings& s) { return s.fddVolume; }, 12},
        {"BEEP_Volume=0", [](const Settings& s) { return s.beepVolume; }, 0},
        {"MouseSpeed=0", [](const Settings& s) { return s.mouseSpeed; }, 10},
        {"MouseSpeed=41", [](const Settings& s) { return s.mouseSpeed; }, 10},
        {"MouseSpeed=40", [](const Settings& s) { return s.mouseSpeed; }, 40},
        {"JoyKey1=4", [](const Settings& s) { return s.joyKey1; }, 0},
        {"JoyKey1=3", [](const Settings& s) { return s.joyKey1; }, 3},
        {"JoyKey2=5", [](const Settings& s) { return s.joyKey2; }, 0},
        {"JoyKey2=4", [](const Settings& s) { return s.joyKey2; }, 4},
        {"JoyKey2=260", [](const Settings& s) { return s.joyKey2; }, 4}, // byte: 260 & 0xFF
        {"DispLED=3", [](const Settings& s) { return s.dispLed; }, 1},
        {"DispLED=2", [](const Settings& s) { return s.dispLed; }, 2},
        {"DispLED=0", [](const Settings& s) { return s.dispLed; }, 0},
        {"FilerIndex=4", [](const Settings& s) { return s.filerIndex; }, 1},
        {"FilerIndex=0", [](const Settings& s) { return s.filerIndex; }, 1},
        {"FilerIndex=2", [](const Settings& s) { return s.filerIndex; }, 2},
        {"WindowScale=4", [](const Settings& s) { return s.windowScale; }, 2},
        {"WindowScale=0", [](const Settings& s) { return s.windowScale; }, 2},
        {"WindowScale=3", [](const Settings& s) { return s.windowScale; }, 3},
        {"StateSlot=10", [](const Settings& s) { return s.stateSlot; }, 0},
        {"StateSlot=-1", [](const Settings& s) { return s.stateSlot; }, 0},
        {"StateSlot=9", [](const Settings& s) { return s.stateSlot; }, 9},
        {"FrameRate=0", [](const Settings& s) { return s.frameRate; }, 1},
        {"FrameRate=7", [](const Settings& s) { return s.frameRate; }, 1},
        {"FrameRate=262", [](const Settings& s) { return s.frameRate; }, 6},
        {"CPU_Speed=7", [](const Settings& s) { return s.cpuSpeed; }, 4},
        {"CPU_Speed=0", [](const Settings& s) { return s.cpuSpeed; }, 0},
        {"CPU_Speed=12", [](const Settings& s) { return s.cpuSpeed; }, 12},
        {"CPU_Speed=-244", [](const Settings& s) { return s.cpuSpeed; }, 12}, // 0xFF0C
        // The profile functions' integers: sign, leading digits, junk, wrap.
        {"WinPosX=-8", [](const Settings& s) { return s.winPosX; }, -8},
        {"WinPosX=+25", [](const Settings& s) { return s.winPosX; }, 25},
        {"WinPosX=12abc", [](const Settings& s) { return s.winPosX; }, 12},
        {"WinPosX=abc", [](const Settings& s) { return s.winPosX; }, 0},
        {"WinPosX=0x40", [](const Settings& s) { return s.winPosX; }, 0},
        {"WinPosX=-", [](const Settings& s) { return s.winPosX; }, 0},
        {"WinPosX=4294967297", [](const Settings& s) { return s.winPosX; }, 1},
        {"PSG_Volume=", [](const Settings& s) { return s.psgVolume; }, 12},
        {"Joy2Button2=", [](const Settings& s) { return s.joy[1].button[1]; }, 1},
        {"Joy2Button2=5", [](const Settings& s) { return s.joy[1].button[1]; }, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(c.field(fromKivrelSection(std::string(c.line) + "\n")), c.expected);
    }
}

TEST(SettingsFile, BooleanSpellings) {
    for (const char* yes : {"TRUE", "true", "On", "+", "1", "Enable", "ENABLE"}) {
        SCOPED_TRACE(yes);
        EXPECT_TRUE(fromKivrelSection(std::string("NoSound=") + yes).noSound);
    }
    for (const char* no : {"yes", "0", "false", "", "Enabled", "2", "off"}) {
        SCOPED_TRACE(no);
        EXPECT_FALSE(fromKivrelSection(std::string("DSFailAlert=") + no).dsFailAlert);
    }
    // A missing key keeps the default; an empty value is a value.
    EXPECT_TRUE(fromKivrelSection("").dsFailAlert);
}

TEST(SettingsFile, HistoryTitlesComeFromPathsWhenMissing) {
    const Settings s = fromKivrelSection("LastDisk1=/home/user/disks/GAME.1DD\n"
                                         "LastDisk2=/home/user/disks/TOOLS.img\n"
                                         "LastDiskTitle2=My tools\n"
                                         "LastDiskTitle3=Title without a path\n");
    EXPECT_EQ(s.lastDiskTitle[0], "GAME");
    EXPECT_EQ(s.lastDiskTitle[1], "My tools");
    EXPECT_EQ(s.lastDisk[2], "");
    EXPECT_EQ(s.lastDiskTitle[2], "Title without a path");
    EXPECT_EQ(s.lastDiskTitle[3], "");
}

TEST(SettingsFile, RawImageTitles) {
    const std::vector<std::pair<const char*, const char*>> cases{
        {"/disks/GAME.1DD", "GAME"},
        {"GAME.1DD", "GAME"},
        {"/disks/GAME .1DD", "GAME"},
        {"/disks/GAME.1DD  ", "GAME"},
        {"/disks/archive.tar.gz", "archive.tar"},
        {"/disks.v2/NAME", "NAME"},
        {"/disks/.hidden", ".hidden"},
        {"/disks/", "<No Name>"},
        {"", "<No Name>"},
        {"/ディスク/ゲーム.1dd", "ゲーム"},
    };
    for (const auto& [path, title] : cases)
        EXPECT_EQ(rawImageTitle(path), title) << path;
}

// A file as Windows' profile functions and editors leave it.
TEST(SettingsFile, ReadsFilesTheWindowsProfileFunctionsAccept) {
    const Settings s = parseSettings("\xEF\xBB\xBF; settings of Kivrel\r\n"
                                     "[Other]\r\n"
                                     "PSG_Volume=1\r\n"
                                     "[ kivrel ]\r\n"
                                     "  psg_volume = 3 \r\n"
                                     "PSG_Volume=4\r\n"
                                     ";FDD_Volume=5\r\n"
                                     "StartDir = \"/home/user/my disks/\" \r\n"
                                     "BitmapDir=/pictures;old\r\n"
                                     "StatusDir='  spaced  '\r\n"
                                     "NoSound\r\n"
                                     "=5\r\n"
                                     "[Kivrel]\r\n"
                                     "BEEP_Volume=6\r\n");
    EXPECT_EQ(s.psgVolume, 3);   // first key of the first section counts
    EXPECT_EQ(s.fddVolume, 12);  // a comment is no key
    EXPECT_EQ(s.beepVolume, 12); // a second section of the name is not read
    EXPECT_EQ(s.startDir, "/home/user/my disks/");
    EXPECT_EQ(s.bitmapDir, "/pictures;old");
    EXPECT_EQ(s.statusDir, "  spaced  ");
    EXPECT_FALSE(s.noSound);
}

TEST(SettingsFile, WritingKeepsTheRestOfTheFile) {
    const std::string before = "; my settings\r\n"
                               "[Other]\r\n"
                               "PSG_Volume=1\r\n"
                               "Keep = this \r\n"
                               "\r\n"
                               "[Kivrel]\r\n"
                               "; volumes\r\n"
                               "psg_volume = 3\r\n"
                               "Unknown=kept\r\n"
                               "\r\n"
                               "[Last]\r\n"
                               "x=y\r\n";
    Settings s;
    s.psgVolume = 9;
    s.startDir = "/a b/";
    const std::string after = updateSettingsText(before, s);

    // Section Kivrel: the present key replaced in place, the unknown key and
    // the comment kept, the missing keys added after the last key.
    const std::string expectedStart = "; my settings\r\n"
                                      "[Other]\r\n"
                                      "PSG_Volume=1\r\n"
                                      "Keep = this \r\n"
                                      "\r\n"
                                      "[Kivrel]\r\n"
                                      "; volumes\r\n"
                                      "PSG_Volume=9\r\n"
                                      "Unknown=kept\r\n"
                                      "WinPosX=0\r\n"
                                      "WinPosY=0\r\n"
                                      "FrameRate=1\r\n"
                                      "StartDir=/a b/\r\n";
    EXPECT_EQ(after.substr(0, expectedStart.size()), expectedStart);
    const std::string expectedEnd = "SaveExit=false\r\n"
                                    "FilerIndex=1\r\n"
                                    "WindowScale=2\r\n"
                                    "AspectScale=false\r\n"
                                    "PauseInactive=true\r\n"
                                    "StateSlot=0\r\n"
                                    "Rewind=true\r\n"
                                    "\r\n"
                                    "[Last]\r\n"
                                    "x=y\r\n";
    ASSERT_GE(after.size(), expectedEnd.size());
    EXPECT_EQ(after.substr(after.size() - expectedEnd.size()), expectedEnd);
    EXPECT_EQ(parseSettings(after), s);
    // Writing again changes nothing more.
    EXPECT_EQ(updateSettingsText(after, s), after);
}

TEST(SettingsFile, UntouchedLinesAreWrittenBackByteForByte) {
    // Mixed line ends, a stray CR and a last line without its line feed.
    const std::string before = "[Other]\r\nA=1\nB=2\r\r\n[Kivrel]\r\nPSG_Volume=3";
    const std::string after = updateSettingsText(before, Settings{});
    EXPECT_EQ(after.substr(0, 55),
              "[Other]\r\nA=1\nB=2\r\r\n[Kivrel]\r\nPSG_Volume=12\r\nWinPosX=0\r\n");
    EXPECT_EQ(updateSettingsText(after, Settings{}), after);
    // A one-line file ending in CR becomes a CRLF file once its line ends.
    const std::string once = updateSettingsText("x\r", Settings{});
    EXPECT_EQ(once.substr(0, 15), "x\r\n\r\n[Kivrel]\r\n");
    EXPECT_EQ(updateSettingsText(once, Settings{}), once);
}

TEST(SettingsFile, AddsTheSectionAtTheEndOfAFileWithout) {
    const std::string after = updateSettingsText("[Other]\nx=1", Settings{});
    EXPECT_EQ(after.substr(0, 23), "[Other]\nx=1\n\n[Kivrel]\nW");
}

TEST(SettingsFile, ValuesThatALineCannotHoldAsTheyAre) {
    Settings s;
    s.startDir = " /leading and trailing blanks/ ";
    s.statusDir = "\"quoted\"";
    s.bitmapDir = "/ends/with/cr\r";
    // A line feed would let a value write lines of its own.
    s.diskA = "/x\n[Other]\nInjected=1";
    const std::string text = updateSettingsText("", s);
    EXPECT_EQ(text.find("Injected"), std::string::npos);
    EXPECT_EQ(ProfileText(text).value("Other", "Injected"), std::nullopt);
    const Settings read = parseSettings(text);
    EXPECT_EQ(read.startDir, s.startDir);
    EXPECT_EQ(read.statusDir, s.statusDir);
    EXPECT_EQ(read.bitmapDir, s.bitmapDir);
    EXPECT_EQ(read.diskA, "");
}

TEST(SettingsFile, FilesThatCannotBeKeptIntactAreNotReplaced) {
    test::TempDir dir;
    // Larger than the reader takes whole.
    const std::string big =
        "[Other]\n" + std::string(kMaxSettingsFileSize, 'x') + "\n[Kivrel]\nPSG_Volume=3\n";
    writeText(dir.file("Kivrel.ini"), big);
    Settings s;
    EXPECT_FALSE(readSettings(dir.file("Kivrel.ini"), s));
    EXPECT_EQ(s, Settings{});
    EXPECT_FALSE(writeSettings(dir.file("Kivrel.ini"), s));
    EXPECT_EQ(readText(dir.file("Kivrel.ini")), big);
    // A directory in the way, and a directory that does not exist.
    std::filesystem::create_directory(dir.file("Folder.ini"));
    EXPECT_FALSE(writeSettings(dir.file("Folder.ini"), s));
    EXPECT_FALSE(writeSettings(dir.file("missing/Kivrel.ini"), s));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              2);
}

TEST(SettingsFile, ValuesLongerThanTheProgramTakesReadEmptyAndAreNotWrittenBack) {
    struct Case {
        const char* key;
        size_t length;
        bool kept;
        std::function<std::string(const Settings&)> field;
    };
    const Case cases[] = {
        {"StartDir", 259, true, [](const Settings& s) { return s.startDir; }},
        {"StartDir", 260, false, [](const Settings& s) { return s.startDir; }},
        {"BitmapDir", 260, false, [](const Settings& s) { return s.bitmapDir; }},
        {"DiskA", 4096, true, [](const Settings& s) { return s.diskA; }},
        {"DiskB", 4097, false, [](const Settings& s) { return s.diskB; }},
        {"LastDisk3", 4096, true, [](const Settings& s) { return s.lastDisk[2]; }},
        {"LastDisk3", 4097, false, [](const Settings& s) { return s.lastDisk[2]; }},
        {"LastDiskTitle4", 259, true, [](const Settings& s) { return s.lastDiskTitle[3]; }},
        {"LastDiskTitle4", 260, false, [](const Settings& s) { return s.lastDiskTitle[3]; }},
    };
    for (const Case& c : cases) {
        const std::string value = "/" + std::string(c.length - 1, 'x');
        const std::string line = c.key + std::string("=") + value;
        const std::string text = "[Kivrel]\n" + line + "\n";
        const Settings read = parseSettings(text);
        EXPECT_EQ(c.field(read), c.kept ? value : "") << c.key << " " << c.length;
        EXPECT_EQ(updateSettingsText(text, read).find(value) != std::string::npos, c.kept)
            << c.key << " " << c.length;
        // The same bounds apply to values set while the program runs.
        Settings set;
        set.startDir = set.bitmapDir = set.diskA = set.diskB = set.lastDisk[2] = value;
        set.lastDiskTitle[3] = value;
        EXPECT_EQ(updateSettingsText("", set).find(line) != std::string::npos, c.kept)
            << c.key << " " << c.length;
    }
    // A history path that is refused takes its title with it; a title that
    // is refused is derived from its path again.
    const Settings history = fromKivrelSection("LastDisk1=/" + std::string(4100, 'p') +
                                               "\nLastDiskTitle1=Kept\nLastDisk2=/d/GAME.1DD\n" +
                                               "LastDiskTitle2=" + std::string(300, 't') + "\n");
    EXPECT_EQ(history.lastDisk[0], "");
    EXPECT_EQ(history.lastDiskTitle[0], "");
    EXPECT_EQ(history.lastDiskTitle[1], "GAME");
}

TEST(SettingsFile, AFileKivrelWritesIsAlwaysOneItReads) {
    test::TempDir dir;
    const std::string path = dir.file("Kivrel.ini");
    // Long disk paths that an earlier run wrote back, each with its derived
    // title, until the file could not be read any more.
    const std::string longPath = "/" + std::string(150000, 'd') + ".1dd";
    std::string text = "[Kivrel]\nDiskA=" + longPath + "\nDiskB=" + longPath + "\n";
    for (int k = 1; k <= 2; ++k)
        text += "LastDisk" + std::to_string(k) + "=" + longPath + "\n";
    text += "PSG_Volume=3\n";
    writeText(path, text);
    for (int run = 0; run < 2; ++run) {
        Settings s;
        ASSERT_TRUE(readSettings(path, s)) << "run " << run;
        EXPECT_EQ(s.psgVolume, 3);
        ASSERT_TRUE(writeSettings(path, s));
        EXPECT_LT(readText(path).size(), 4096u);
    }

    // A file whose other sections leave no room for the keys is not
    // replaced by one the next start could not read.
    const std::string full = "[Other]\n; " + std::string(kMaxSettingsFileSize - 20, 'c') + "\n";
    writeText(path, full);
    Settings s;
    ASSERT_TRUE(readSettings(path, s));
    EXPECT_FALSE(writeSettings(path, s));
    EXPECT_EQ(readText(path), full);
}

} // namespace
} // namespace kivrel
