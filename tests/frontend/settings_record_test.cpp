// SPDX-License-Identifier: GPL-3.0-or-later
// The settings sheet's undo rule and the value mappings of its lists.
#include <gtest/gtest.h>

#include "frontend/settings_record.h"

namespace kivrel {
namespace {

// Settings that differ from the defaults in every field.
Settings everyFieldChanged() {
    Settings s;
    s.winPosX = -8;
    s.winPosY = 700;
    s.frameRate = 3;
    s.startDir = "/disks/";
    s.statusDir = "/states/";
    s.bitmapDir = "/pictures/";
    s.diskA = "/disks/A.1DD";
    s.diskB = "/disks/B.img";
    s.psgVolume = 1;
    s.fddVolume = 2;
    s.beepVolume = 3;
    s.noSound = s.noBeep = s.noFdd = s.beepMode = true;
    s.dsFailAlert = false;
    s.mouseSpeed = 25;
    s.joyKey1 = 3;
    s.joyKey2 = 4;
    for (auto& j : s.joy) {
        j.button = {32, 5};
        j.keyButton = {7, 6, 5, 4};
        j.keyCode = {19, 20, 21, 54};
        j.keyUp = 1;
        j.keyLeft = 2;
        j.keyRight = 3;
        j.keyDown = 4;
    }
    s.cpuSpeed = 0;
    s.dispLed = 2;
    s.capsLock = s.kanaLock = s.romaKana = s.keyMode = s.waitFdd = true;
    s.dispClock = s.dispFrame = s.saveBorder = s.dispSplash = false;
    s.line400 = s.fullMode = s.mode256 = s.useDiskTitle = s.surfMemory = true;
    s.lastDisk[0] = "/disks/GAME.1DD";
    s.lastDiskTitle[0] = "GAME";
    s.saveExit = true;
    s.filerIndex = 3;
    return s;
}

TEST(SettingsRecord, RestoresEverySettingButPositionDirectoriesDisksAndHistory) {
    Settings settings = everyFieldChanged();
    SettingsRecord::of(Settings{}).restoreInto(settings);

    Settings expected; // every setting of the record back at its default...
    const Settings changed = everyFieldChanged();
    expected.winPosX = changed.winPosX; // ...the others as they were
    expected.winPosY = changed.winPosY;
    expected.startDir = changed.startDir;
    expected.statusDir = changed.statusDir;
    expected.bitmapDir = changed.bitmapDir;
    expected.diskA = changed.diskA;
    expected.diskB = changed.diskB;
    expected.lastDisk = changed.lastDisk;
    expected.lastDiskTitle = changed.lastDiskTitle;
    EXPECT_EQ(settings, expected);

    // Settings outside the record do not make two records differ.
    EXPECT_EQ(SettingsRecord::of(expected), SettingsRecord::of(Settings{}));
    EXPECT_FALSE(SettingsRecord::of(changed) == SettingsRecord::of(Settings{}));
}

TEST(SettingsRecord, CancelUndoesEveryChangeSinceOpeningOrTheLastApply) {
    Settings settings;
    {
        // Changes on several pages and in the key dialog, then Cancel: the
        // backup of the opening undoes them all, whatever was shown between.
        SettingsEdit edit(settings);
        settings.mouseSpeed = 25;
        settings.keyMode = true;
        settings.psgVolume = 3;
        settings.joy[1].keyCode[0] = 29;
        settings.winPosX = 40; // the window moved meanwhile: not the sheet's to undo
        edit.cancel();
        Settings expected;
        expected.winPosX = 40;
        EXPECT_EQ(settings, expected);
    }
    {
        // Apply keeps what came before it; Cancel undoes only what came after.
        SettingsEdit edit(settings);
        settings.mouseSpeed = 25;
        settings.joy[0].button[0] = joystick_button_list::kNoButton;
        edit.apply();
        settings.dispLed = 0;
        settings.mouseSpeed = 7;
        edit.cancel();
        EXPECT_EQ(settings.mouseSpeed, 25);
        EXPECT_EQ(settings.joy[0].button[0], 32);
        EXPECT_EQ(settings.dispLed, 1);
    }
}

TEST(SettingsRecord, ButtonListIndexesAndStoredValues) {
    // "なし" stores 32, entry n stores button n - 1.
    EXPECT_EQ(joystick_button_list::valueOf(0), 32);
    EXPECT_EQ(joystick_button_list::valueOf(1), 0);
    EXPECT_EQ(joystick_button_list::valueOf(12), 11);

    struct Case {
        int32_t stored;
        int buttonCount;
        int index;
    };
    const Case cases[] = {
        {0, 4, 1},  {3, 4, 4},  // buttons of the joystick
        {4, 4, 0},  {32, 4, 0}, // not below the count: "なし"
        {0, 0, 0},              // no buttons at all
        {-1, 4, 0},             // a hand-edited negative value
    };
    for (const Case& c : cases)
        EXPECT_EQ(joystick_button_list::indexOf(c.stored, c.buttonCount), c.index)
            << c.stored << " of " << c.buttonCount;
}

TEST(SettingsRecord, KeyDialogEntriesAndLists) {
    // A joystick with one button can set key entry 1 only.
    EXPECT_TRUE(keyEntryEnabled(1, 1));
    for (int entry = 2; entry <= 4; ++entry)
        EXPECT_FALSE(keyEntryEnabled(entry, 1));
    EXPECT_TRUE(keyEntryEnabled(4, 4));

    EXPECT_EQ(listSelection(0, 55), 0);
    EXPECT_EQ(listSelection(54, 55), 54);
    EXPECT_EQ(listSelection(55, 55), -1);
    EXPECT_EQ(listSelection(-1, 55), -1);
}

TEST(SettingsRecord, MouseSpeedLabel) {
    EXPECT_EQ(mouseSpeedText(25), "2.5");
    EXPECT_EQ(mouseSpeedText(10), "1.0");
    EXPECT_EQ(mouseSpeedText(1), "0.1");
    EXPECT_EQ(mouseSpeedText(40), "4.0");
}

} // namespace
} // namespace kivrel
