// SPDX-License-Identifier: GPL-3.0-or-later
// The options the emulated machine itself follows: the keyboard layout and
// locks, the joystick ports, the floppy drives' timing, the sound levels,
// the frame skip and the processor clock. A front-end keeps them among its
// settings (the settings file's record extends this one) and hands them to
// the machine; the machine keeps its own copy, and changes the lock fields
// itself when the emulated lock keys are pressed.
#pragma once

#include <array>
#include <cstdint>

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

struct MachineOptions {
    // ---- processor and picture ----
    uint8_t cpuSpeed = 4;  // 4, 5, 6, 8, 10, 12 MHz or 0 (NoWait)
    uint8_t frameRate = 1; // the picture is produced on every n-th frame, 1-6
    // The processor model: the default one, or the exact one that behaves
    // like the NMOS chip also where it is undocumented.
    bool exactCpu = false;

    // ---- keyboard ----
    bool keyMode = false; // the host's key layout instead of the machine's
    bool capsLock = false;
    bool kanaLock = false;
    bool romaKana = false; // kana typed as romaji

    // ---- joysticks and mouse ----
    uint8_t joyKey1 = 0; // port 1: 0 none, 1-2 joystick, 3 mouse as joystick
    uint8_t joyKey2 = 0; // port 2: as port 1, 4 the machine's mouse
    std::array<JoystickKeySettings, 2> joy{};
    int32_t mouseSpeed = 10; // 1-40, in tenths

    // ---- floppy drives ----
    bool waitFdd = false; // a sector read or write takes its time

    // ---- sound ----
    int32_t psgVolume = 12; // 0-16
    int32_t fddVolume = 12;
    int32_t beepVolume = 12;
    bool noSound = false;
    bool noBeep = false;
    bool noFdd = false;
    bool beepMode = false; // the beeper's blocks loop

    bool operator==(const MachineOptions&) const = default;
};

} // namespace kivrel
