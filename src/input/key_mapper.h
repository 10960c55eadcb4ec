// SPDX-License-Identifier: GPL-3.0-or-later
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
// The CAPS and kana locks are the options CapsLock and KanaLock; a front-end
// shows them on its lamps.
#pragma once

#include <cstdint>
#include <span>

#include "host/host_input.h"

namespace kivrel {

class JoystickPorts;
class KeyboardController;
struct MachineOptions;

class KeyMapper {
  public:
    struct Wiring {
        KeyboardController& keyboard;
        MachineOptions& options; // KeyMode, CapsLock, KanaLock, RomaKana
        JoystickPorts& joysticks;
    };

    explicit KeyMapper(const Wiring& wiring) : w_(wiring) {}

    // The host's numeric lock; not saved.
    bool numLock = true;

    // Frame scheduler: the host key events that arrived since the last
    // frame, oldest first, then the status bits of released modifiers.
    void applyEvents(std::span<const HostKeyEvent> events);
    void keyDown(uint8_t hostKey);
    void keyUp(uint8_t hostKey);

    // The host keyboard was lost or given up (the window lost the focus):
    // held keys, repeat, code, status and modifiers are forgotten.
    void releaseAll();

    // The emulated locks; their state is the CapsLock and KanaLock options.
    void toggleCapsLock();
    void toggleKanaLock();

  private:
    bool modifierKey(uint8_t hostKey, bool down);
    uint8_t codeFor(uint8_t hostKey);

    Wiring w_;
};

} // namespace kivrel
