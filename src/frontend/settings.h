// SPDX-License-Identifier: GPL-3.0-or-later
// Every user setting, held in memory from start to exit under the name of
// its key in "Kivrel.ini" (section "Kivrel"). Defaults are those a missing
// file gives. Reading and writing the file is settings_file.h's job.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>

#include "host/machine_options.h"

namespace kivrel {

// The machine's own options are the base record: their keys are CPU_Speed,
// FrameRate, KeyMode, CapsLock, KanaLock, RomaKana, JoyKey1, JoyKey2,
// Joy%d..., MouseSpeed, WaitFDD, PSG_Volume, FDD_Volume, BEEP_Volume,
// NoSound, NoBeep, NoFdd and BeepMode.
struct Settings : MachineOptions {
    static constexpr int kHistorySize = 15;

    int32_t winPosX = 0;   // WinPosX
    int32_t winPosY = 0;   // WinPosY
    std::string startDir;  // StartDir
    std::string statusDir; // StatusDir
    std::string bitmapDir; // BitmapDir
    // DiskA / DiskB are read straight into the drives' image paths.
    std::string diskA;                                     // DiskA
    std::string diskB;                                     // DiskB
    bool dsFailAlert = true;                               // DSFailAlert
    uint8_t dispLed = 1;                                   // DispLED: 0 none, 1 small, 2 large
    bool dispClock = true;                                 // DispClock
    bool dispFrame = true;                                 // DispFrame
    bool saveBorder = true;                                // SaveBorder
    bool dispSplash = true;                                // DispSplash
    bool line400 = false;                                  // Line400
    bool fullMode = false;                                 // FullMode
    bool mode256 = false;                                  // Mode256
    bool useDiskTitle = false;                             // UseDiskTitle
    bool surfMemory = false;                               // SurfMemory
    std::array<std::string, kHistorySize> lastDisk{};      // LastDisk%d
    std::array<std::string, kHistorySize> lastDiskTitle{}; // LastDiskTitle%d
    bool saveExit = false;                                 // SaveExit
    int32_t filerIndex = 1;                                // FilerIndex 1-3
    // The desktop program's window shows each surface pixel as n x n
    // screen pixels: 680 x 440 is small on today's screens.
    int32_t windowScale = 2; // WindowScale 1-3
    // The picture in a window of any size and in full screen: the largest
    // whole scale, centred (false), or the largest size with the picture's
    // proportions (true).
    bool aspectScale = false; // AspectScale
    // An inactive window holds the emulation.
    bool pauseInactive = true; // PauseInactive
    // The state slot that quick saves and loads use, 0-9.
    int32_t stateSlot = 0; // StateSlot
    // The last frames kept so that play can go back (the rewind key).
    bool rewind = true; // Rewind
    // The desktop program's own keys as the user set them: the command's
    // name (lower case) to its key ("Alt+S"); an empty key gives the
    // command its default key again. Written as Key_<name>.
    std::map<std::string, std::string> hostKeys; // Key_*

    bool operator==(const Settings&) const = default;
};

} // namespace kivrel
