// Every user setting, held in memory from start to exit under the name of
// its key in "Kivrel.ini" (section "Kivrel"). Defaults are those a missing
// file gives. Reading and writing the file is settings_file.h's job.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kivrel {

struct JoystickKeySettings {
    // Host joystick button used for each of the two emulated buttons.
    std::array<int32_t, 2> button{0, 1};
    // Four host buttons (KeyBtn) and the key codes they type (KeyCode).
    std::array<int32_t, 4> keyButton{0, 1, 2, 3};
    std::array<int32_t, 4> keyCode{0, 0, 0, 0};
    // Key codes typed by the four directions.
    int32_t keyUp = 0, keyLeft = 0, keyRight = 0, keyDown = 0;

    bool operator==(const JoystickKeySettings&) const = default;
};

struct Settings {
    static constexpr int kHistorySize = 15;

    int32_t winPosX = 0;   // WinPosX
    int32_t winPosY = 0;   // WinPosY
    uint8_t frameRate = 1; // FrameRate: show every n-th frame, 1-6
    std::string startDir;  // StartDir
    std::string statusDir; // StatusDir
    std::string bitmapDir; // BitmapDir
    // DiskA / DiskB are read straight into the drives' image paths.
    std::string diskA;                        // DiskA
    std::string diskB;                        // DiskB
    int32_t psgVolume = 12;                   // PSG_Volume 0-16
    int32_t fddVolume = 12;                   // FDD_Volume 0-16
    int32_t beepVolume = 12;                  // BEEP_Volume 0-16
    bool noSound = false;                     // NoSound
    bool noBeep = false;                      // NoBeep
    bool noFdd = false;                       // NoFdd
    bool beepMode = false;                    // BeepMode
    bool dsFailAlert = true;                  // DSFailAlert
    int32_t mouseSpeed = 10;                  // MouseSpeed 1-40 (tenths)
    uint8_t joyKey1 = 0;                      // JoyKey1: 0 none, 1-2 joystick, 3 mouse as joystick
    uint8_t joyKey2 = 0;                      // JoyKey2: as JoyKey1, 4 mouse
    std::array<JoystickKeySettings, 2> joy{}; // Joy%d...
    uint8_t cpuSpeed = 4;                     // CPU_Speed: 4,5,6,8,10,12 or 0 (NoWait)
    uint8_t dispLed = 1;                      // DispLED: 0 none, 1 small, 2 large
    bool capsLock = false;                    // CapsLock
    bool kanaLock = false;                    // KanaLock
    bool romaKana = false;                    // RomaKana
    bool dispClock = true;                    // DispClock
    bool dispFrame = true;                    // DispFrame
    bool keyMode = false;                     // KeyMode: host layout instead of the machine's
    bool waitFdd = false;                     // WaitFDD
    bool saveBorder = true;                   // SaveBorder
    bool dispSplash = true;                   // DispSplash
    bool line400 = false;                     // Line400
    bool fullMode = false;                    // FullMode
    bool mode256 = false;                     // Mode256
    bool useDiskTitle = false;                // UseDiskTitle
    bool surfMemory = false;                  // SurfMemory
    std::array<std::string, kHistorySize> lastDisk{};      // LastDisk%d
    std::array<std::string, kHistorySize> lastDiskTitle{}; // LastDiskTitle%d
    bool saveExit = false;                                 // SaveExit
    int32_t filerIndex = 1;                                // FilerIndex 1-3
    // The desktop program's window shows each surface pixel as n x n
    // screen pixels: 680 x 440 is small on today's screens.
    int32_t windowScale = 2; // WindowScale 1-3

    bool operator==(const Settings&) const = default;
};

} // namespace kivrel
