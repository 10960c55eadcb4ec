// SPDX-License-Identifier: GPL-3.0-or-later
#include "input/key_mapper.h"

#include <array>

#include "host/host_key_codes.h"
#include "host/machine_options.h"
#include "input/joystick_ports.h"
#include "input/key_tables.h"
#include "input/keyboard_controller.h"

namespace kivrel {

namespace {
constexpr uint8_t kJoyUp = 0x01, kJoyDown = 0x02, kJoyLeft = 0x04, kJoyRight = 0x08;
constexpr uint8_t kJoySpace = 0x10;

bool isLetter(uint8_t c) {
    return (c >= 0x41 && c <= 0x5A) || (c >= 0x61 && c <= 0x7A);
}
} // namespace

void KeyMapper::applyEvents(std::span<const HostKeyEvent> events) {
    for (const HostKeyEvent& event : events) {
        if (event.key == 0) continue; // no host key has code 0
        if (event.down)
            keyDown(event.key);
        else
            keyUp(event.key);
    }
    KeyboardController& kb = w_.keyboard;
    if (!(kb.modifiers & keymod::kShift)) kb.keyStatus &= static_cast<uint8_t>(~0x40);
    if (!(kb.modifiers & keymod::kCtrl)) kb.keyStatus &= static_cast<uint8_t>(~0x80);
}

// The modifier and lock keys: SHIFT and CTRL (each going down cancels the
// other), ALT, the Ctrl keys in the Windows layout and the Tab key (the
// machine's CTRL) in the SMC layout; the lock keys only end here. Returns
// whether k was one of them.
bool KeyMapper::modifierKey(uint8_t k, bool down) {
    const bool windowsLayout = w_.options.keyMode;
    uint8_t bit = 0;
    uint8_t cancels = 0;
    switch (k) {
    case hostkey::kLShift:
        bit = keymod::kLeftShift;
        cancels = keymod::kCtrl;
        break;
    case hostkey::kRShift:
        bit = keymod::kRightShift;
        cancels = keymod::kCtrl;
        break;
    case hostkey::kLMenu: bit = keymod::kLeftAlt; break;
    case hostkey::kRMenu: bit = keymod::kRightAlt; break;
    case hostkey::kCapital:
    case hostkey::kKana:
    case hostkey::kKanji: return true;
    case hostkey::kLControl:
        if (!windowsLayout) return false; // the SMC layout's TAB
        bit = keymod::kCtrlFirst;
        cancels = keymod::kShift;
        break;
    case hostkey::kRControl:
        if (!windowsLayout) return false; // the SMC layout's HELP
        bit = keymod::kCtrlSecond;
        cancels = keymod::kShift;
        break;
    case hostkey::kTab:
        if (windowsLayout) return false;
        bit = keymod::kCtrlSecond;
        cancels = keymod::kShift;
        break;
    default: return false;
    }
    uint8_t& mods = w_.keyboard.modifiers;
    mods = down ? static_cast<uint8_t>((mods | bit) & ~cancels) : static_cast<uint8_t>(mods & ~bit);
    return true;
}

void KeyMapper::keyDown(uint8_t k) {
    if (modifierKey(k, true)) return;
    KeyboardController& kb = w_.keyboard;
    const uint8_t mods = kb.modifiers;

    // The cursor keys and SPACE are also a joystick; the key goes on.
    uint8_t joy = kb.keyJoyBits();
    switch (k) {
    case hostkey::kUp: joy = static_cast<uint8_t>((joy & ~kJoyUp) | kJoyDown); break;
    case hostkey::kDown: joy = static_cast<uint8_t>((joy & ~kJoyDown) | kJoyUp); break;
    case hostkey::kLeft: joy = static_cast<uint8_t>((joy & ~kJoyLeft) | kJoyRight); break;
    case hostkey::kRight: joy = static_cast<uint8_t>((joy & ~kJoyRight) | kJoyLeft); break;
    case hostkey::kSpace: joy = static_cast<uint8_t>(joy & ~kJoySpace); break;
    default: break;
    }
    kb.setKeyJoyBits(joy);

    if ((mods & keymod::kAlt) || !kb.normalMode()) return;
    const bool romajiTable = !(mods & keymod::kCtrl) && w_.options.kanaLock && w_.options.romaKana;
    if (romajiTable && kb.romaji.pending()) return; // a kana sequence is still being read
    kb.keyDown(codeFor(k), k);
}

uint8_t KeyMapper::codeFor(uint8_t k) {
    const KeyboardController& kb = w_.keyboard;
    const uint8_t mods = kb.modifiers;
    int table, row;
    if (mods & keymod::kCtrl) {
        table = keytable::kCtrl;
        row = 2;
    } else {
        row = 0;
        table = keytable::kNormal;
        if (w_.options.kanaLock) table = w_.options.romaKana ? keytable::kRomaji : keytable::kKana;
        if (mods & keymod::kShift) {
            ++table;
            ++row;
        }
    }
    const uint8_t key = numLock ? k : numericPadWithoutNumLock(k);
    const bool windowsLayout = w_.options.keyMode;
    uint8_t code;
    if (key >= hostkey::kF1 && key <= hostkey::kF5)
        code = kb.state.functionKeyTable[row][key - hostkey::kF1];
    else if (key == hostkey::kConvert || (!windowsLayout && key == hostkey::kRControl))
        code = kb.state.functionKeyTable[row][5];
    else
        code = keyLayoutTables(windowsLayout ? KeyLayoutId::Windows : KeyLayoutId::Smc)[table][key];
    if (w_.options.capsLock && table <= keytable::kShift && isLetter(code)) code ^= 0x20;
    return code;
}

void KeyMapper::keyUp(uint8_t k) {
    if (modifierKey(k, false)) return;
    KeyboardController& kb = w_.keyboard;
    uint8_t joy = kb.keyJoyBits();
    switch (k) {
    case hostkey::kUp: joy |= kJoyUp; break;
    case hostkey::kDown: joy |= kJoyDown; break;
    case hostkey::kLeft: joy |= kJoyLeft; break;
    case hostkey::kRight: joy |= kJoyRight; break;
    case hostkey::kSpace: joy |= kJoySpace; break;
    default: break;
    }
    kb.setKeyJoyBits(joy);
    kb.keyUpByHostKey(k);
}

void KeyMapper::releaseAll() {
    w_.keyboard.dropKeyState();
    w_.joysticks.forgetKeySlots();
}

void KeyMapper::toggleCapsLock() {
    w_.options.capsLock = !w_.options.capsLock;
}

void KeyMapper::toggleKanaLock() {
    w_.options.kanaLock = !w_.options.kanaLock;
}

} // namespace kivrel
