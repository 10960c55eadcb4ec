// SPDX-License-Identifier: GPL-3.0-or-later
// Command ids of the menus, pop-up menus and shortcuts.
#pragma once

namespace kivrel::app {

enum CommandId : int {
    // Menu bar items that become pop-ups.
    kMenuSystem = 40001,
    kMenuDriveA = 40002,
    kMenuDriveB = 40003,
    kMenuDisplay = 40004,
    kMenuDevice = 40005,
    kMenuOther = 40006,
    kMenuHelp = 40007,
    kShortDriveA = 40008,
    kShortDriveB = 40009,

    kReset = 40010,
    kNmiReset = 40011,
    kSaveState = 40012,
    kLoadState = 40013,
    kSettings = 40014,
    kSaveAndExit = 40015,
    kExit = 40016,
    kFullScreen = 40020,
    kFrameRate1 = 40021, // 40021-40026: every 1st ... 6th frame shown
    kFrameRate6 = 40026,
    // 40027-40029: the window shows each picture pixel 1x1, 2x2 or 3x3.
    kWindowScale1 = 40027,
    kWindowScale3 = 40029,
    kDriveALabel = 40030,
    kDriveAOpen = 40031,
    kDriveAEject = 40032,
    kDriveAProtect = 40033,
    kDriveBLabel = 40035,
    kDriveBOpen = 40036,
    kDriveBEject = 40037,
    kDriveBProtect = 40038,
    kHistoryFirst = 40040, // 40040-40069: history entry (id-40040)/2, drive id%2
    kHistoryLast = 40069,
    kJoy1Joystick1 = 40070,
    kJoy1Joystick2 = 40071,
    kJoy1MouseJoystick = 40072,
    kJoy2Joystick1 = 40073,
    kJoy2Joystick2 = 40074,
    kJoy2MouseJoystick = 40075,
    kJoy2Mouse = 40076,
    kPaste = 40077,
    kPasteStop = 40078,
    kSpeed4 = 40080, // 40080-40086: 4, 5, 6, 8, 10, 12 MHz, NoWait
    kSpeedNoWait = 40086,
    kExactCpu = 40087, // the exact processor model (checked) or the default one
    kScreenshot = 40100,
    kScreenshotRealSize = 40101,
    kClockDisplay = 40102,
    kFrameDisplay = 40103,
    kDataOutput = 40104,
    kTraceOutput = 40105,
    kPrinterOutput = 40107,
    kMemoryDump = 40108,
    kDisassembly = 40109,
    // The debugger window (not modal).
    kDebugger = 40110,
    kAbout = 40120,
    // The picture in a window of any size and full screen: whole scales or
    // the picture's proportions.
    kScalingInteger = 40200,
    kScalingAspect = 40201,
    // The machine's own dots as a PNG file in the pictures folder, no dialog.
    kQuickScreenshot = 40202,
    // State slots: quick save and load use the current slot.
    kQuickSave = 40203,
    kQuickLoad = 40204,
    kUndoLoad = 40205,
    kPause = 40206,
    // Held keys: while down, play goes back or runs without waiting.
    kRewind = 40207,
    kFastForward = 40208,
    kKeyHelp = 40209,
    // Opens the menu bar (the full pop-up in full screen).
    kOpenMenus = 40210,
    kSlotSaveFirst = 40220, // 40220-40229: save into slot 1-10
    kSlotSaveLast = 40229,
    kSlotLoadFirst = 40230, // 40230-40239: load slot 1-10
    kSlotLoadLast = 40239,
    // Debug window pop-ups.
    kDebugChangeData = 40130,
    kDebugEnterAddress = 40131,
    kDebugAddressLabel = 40132,
};

} // namespace kivrel::app
