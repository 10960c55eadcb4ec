// SPDX-License-Identifier: GPL-3.0-or-later
#include "input/keyboard_controller.h"

#include "host/machine_options.h"
#include "input/joystick_ports.h"
#include "input/paste.h"

namespace kivrel {

KeyboardState KeyboardState::powerOn() {
    KeyboardState s;
    s.repeatDelay = 60;
    s.repeatInterval = KeyboardController::kRepeatIntervals[4];
    s.functionKeyTable = {{
        {0x01, 0x02, 0x04, 0x06, 0x0B, 0x1D},
        {0x15, 0x18, 0x12, 0x05, 0x03, 0x1D},
        {0x1A, 0x10, 0x13, 0x07, 0x0C, 0x1D},
    }};
    return s;
}

// ---------------------------------------------------------------- ports

uint8_t KeyboardController::readData() {
    switch (state.commandMode) {
    case 0: break;
    case 1: {
        if (state.tableRow >= KeyboardState::kTableRows) return 0;
        const uint8_t row = state.tableRow++;
        // A column outside the table can only come from a damaged snapshot.
        return state.tableColumn < KeyboardState::kTableColumns
                   ? state.functionKeyTable[row][state.tableColumn]
                   : 0;
    }
    default: return 0;
    }

    const uint8_t result = dataByte;
    if (keyStatus & 0x01) {
        keyStatus &= static_cast<uint8_t>(~0x01);
        w_.interruptRequest = 0;
        if (w_.paste.running())
            w_.paste.advance();
        else if (romaji.pending())
            romaji.advance();
    }
    return result;
}

uint8_t KeyboardController::readStatus() {
    if (state.commandMode != 0) return state.commandStatus;
    if (w_.paste.running())
        offer(w_.paste.current());
    else if (romaji.pending())
        offer(romaji.current());
    return keyStatus;
}

void KeyboardController::offer(uint8_t code) {
    if (!(keyStatus & 0x01)) {
        keyStatus = 0x01;
        if (state.interruptEnable) w_.interruptRequest = 1;
    }
    dataByte = code;
}

void KeyboardController::writeData(uint8_t value) {
    if (state.commandMode == 2) {
        if (state.tableRow < KeyboardState::kTableRows) {
            const uint8_t row = state.tableRow++;
            if (state.tableColumn < KeyboardState::kTableColumns)
                state.functionKeyTable[row][state.tableColumn] = value;
        }
        return;
    }
    if (value == 0x10) {
        state.commandMode = 3;
        state.commandStatus = 4;
    }
}

void KeyboardController::writeCommand(uint8_t value) {
    if (state.commandMode == 0) {
        if (value & 0x80) w_.interruptRequest = 0;
        state.interruptEnable = value & 0x01;
        if (value & 0x10) {
            state.commandMode = 3;
            state.commandStatus = 4;
        }
        return;
    }
    switch (value >> 6) {
    case 0:
        state.commandMode = 0;
        state.commandStatus = 4;
        break;
    case 1:
        if (value & 0x20)
            state.repeatDelay = static_cast<uint8_t>((value & 0x0F) * 6 + 30);
        else
            state.repeatInterval = kRepeatIntervals[value & 0x0F];
        state.commandStatus = 4;
        break;
    case 2: {
        const int column = value & 0x0F;
        if (column < 1 || column > KeyboardState::kTableColumns) {
            state.commandStatus = 7;
            break;
        }
        state.commandMode = (value & 0x20) ? 2 : 1;
        state.tableColumn = static_cast<uint8_t>(column - 1);
        state.tableRow = 0;
        state.commandStatus = 5;
        break;
    }
    default:
        reset();
        state.commandStatus = 4;
        break;
    }
}

// ---------------------------------------------------------------- keys

void KeyboardController::keyDown(uint8_t code, uint8_t hostKey) {
    dataByte = code;
    if (code == 0) return;
    if (heldCount == kMaxHeld) {
        heldKeys[0] = heldKeys[1];
        heldKeys[1] = heldKeys[2];
        heldKeys[2] = {code, hostKey};
    } else {
        heldKeys[heldCount++] = {code, hostKey};
    }
    emit();
    repeatCountdown = state.repeatDelay;
}

void KeyboardController::removeHeld(int index) {
    for (int i = index; i + 1 < heldCount; ++i)
        heldKeys[i] = heldKeys[i + 1];
    --heldCount;
}

void KeyboardController::keyUpByHostKey(uint8_t hostKey) {
    for (int i = 0; i < heldCount; ++i) {
        if (heldKeys[i].hostKey == hostKey) {
            removeHeld(i);
            break;
        }
    }
    if (heldCount == 0) keyStatus &= static_cast<uint8_t>(~0x04);
}

void KeyboardController::keyUpByCode(uint8_t code) {
    for (int i = 0; i < heldCount; ++i) {
        if (heldKeys[i].code == code) {
            removeHeld(i);
            break;
        }
    }
    if (heldCount == 0) keyStatus &= static_cast<uint8_t>(~0x04);
}

void KeyboardController::emit() {
    if (heldCount == 0) return;
    dataByte = heldKeys[heldCount - 1].code;
    if (w_.options.kanaLock && w_.options.romaKana) {
        uint8_t kana = 0;
        switch (romaji.step(dataByte, kana)) {
        case RomajiConverter::Step::NoCode: return;
        case RomajiConverter::Step::Code: dataByte = kana; break;
        case RomajiConverter::Step::PassThrough: break;
        }
    }
    keyStatus = 0x05;
    if (modifiers & keymod::kCtrl) keyStatus |= 0x80;
    if (modifiers & keymod::kShift) keyStatus |= 0x40;
    if (state.interruptEnable) w_.interruptRequest = 1;
}

void KeyboardController::repeatStep() {
    if (repeatCountdown == 0) return;
    if (--repeatCountdown == 0 && heldCount != 0) {
        emit();
        repeatCountdown = state.repeatInterval;
    }
}

void KeyboardController::dropKeyState() {
    heldCount = 0;
    repeatCountdown = 0;
    dataByte = 0;
    keyStatus = 0;
    modifiers = 0;
    // The key-up events of held cursor keys are lost with the device: the
    // cursor joystick would otherwise stay pushed.
    keyJoyBits_ = 0x3F;
}

// ---------------------------------------------------------------- reset and state

void KeyboardController::reset() {
    state = KeyboardState::powerOn();
    dataByte = 0;
    keyStatus = 0;
    w_.interruptRequest = 0;
    heldKeys = {};
    heldCount = 0;
    repeatCountdown = 0;
    modifiers = 0;
    keyJoyBits_ = 0x3F;
    w_.joysticks.joyPort1Bits = 0x3F;
    w_.joysticks.joyPort2Bits = 0x3F;
    w_.paste.release();
    romaji.clear();
}

bool KeyboardController::load(StateSource& source) {
    reset();
    return loadBlock(source, state);
}

} // namespace kivrel
