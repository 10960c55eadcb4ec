// Host keyboard mapping: host key events become the keyboard controller's
// modifiers, the cursor-key joystick bits and machine codes from the key
// tables of the chosen layout (setting KeyMode: 0 SMC, 1 Windows).
//
// Table choice: CTRL gives the CTRL table; otherwise the normal table, the
// kana table with the kana lock, the romaji table with kana lock and romaji
// input; SHIFT moves to the shifted twin. F1-F5 and HELP (CONVERT, and the
// right Ctrl key in the SMC layout) read the controller's function-key table.
// In the SMC layout the host Tab key is the machine's CTRL and the left Ctrl
// key types TAB. CAPS inverts the case of letters outside the kana tables.
//
// The CAPS and kana locks are mirrored on the host's Caps Lock and Scroll
// Lock keys and on the CAPS and KANA indicators.
#pragma once

#include <array>
#include <cstdint>

#include "host/host_keyboard.h"

namespace kivrel {

class HostInputDevices;
class HostKeyboard;
class JoystickPorts;
class KeyboardController;
struct Settings;

// Where the CAPS and KANA locks are shown (the display's indicators).
class LockIndicators {
  public:
    // indicator 2 CAPS, 3 KANA; state 0 or 1.
    virtual void showLock(int indicator, int state) = 0;

  protected:
    ~LockIndicators() = default;
};

class KeyMapper {
  public:
    static constexpr int kCapsIndicator = 2;
    static constexpr int kKanaIndicator = 3;

    struct Wiring {
        KeyboardController& keyboard;
        Settings& settings; // KeyMode, CapsLock, KanaLock, RomaKana
        JoystickPorts& joysticks;
        HostKeyboard* host;         // no keyboard when null
        HostInputDevices* devices;  // taken and given up with the keyboard; may be null
        LockIndicators* indicators; // may be null
    };

    explicit KeyMapper(const Wiring& wiring) : w_(wiring) {}

    // The host's numeric lock; not saved.
    bool numLock = true;

    // Frame scheduler: the buffered host key events.
    void poll();
    void keyDown(uint8_t hostKey);
    void keyUp(uint8_t hostKey);

    // Window activation: take or give up the host input devices.
    void acquire();
    void unacquire();

    // Makes the host lock and the indicator follow the setting.
    void syncCapsLock();
    void syncKanaLock();
    // Lock keys seen by the main window: the host's Caps Lock, Scroll Lock
    // and Num Lock take the host's new toggle state; the Japanese
    // alphanumeric and katakana keys and the indicator clicks invert.
    void hostCapsLockKey();
    void hostScrollLockKey();
    void hostNumLockKey();
    void toggleCapsLock();
    void toggleKanaLock();

  private:
    void syncLock(bool locked, HostLockKey hostKey, int indicator);
    void dropKeyState();
    bool modifierKey(uint8_t hostKey, bool down);
    uint8_t codeFor(uint8_t hostKey);

    Wiring w_;
};

} // namespace kivrel
