// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/qt_host_keyboard.h"

#include <algorithm>

#include "host/host_key_codes.h"

namespace kivrel::app {

namespace {

struct QtKeyEntry {
    int qtKey;
    uint8_t machineKey;
};

// Keys by Qt's key value, for hosts whose events carry no X11 key code.
// Punctuation follows the positions of a Japanese keyboard where the key
// value allows; the rest of it is left to the X11 path.
constexpr QtKeyEntry kQtKeys[] = {
    {Qt::Key_Escape, hostkey::kEscape},
    {Qt::Key_Minus, hostkey::kMinus},
    {Qt::Key_Backspace, hostkey::kBack},
    {Qt::Key_Tab, hostkey::kTab},
    {Qt::Key_Return, hostkey::kReturn},
    {Qt::Key_Control, hostkey::kLControl},
    {Qt::Key_Shift, hostkey::kLShift},
    {Qt::Key_Alt, hostkey::kLMenu},
    {Qt::Key_Space, hostkey::kSpace},
    {Qt::Key_CapsLock, hostkey::kCapital},
    {Qt::Key_NumLock, hostkey::kNumLock},
    {Qt::Key_ScrollLock, hostkey::kScroll},
    {Qt::Key_Semicolon, 0x27},
    {Qt::Key_Colon, hostkey::kColon},
    {Qt::Key_Comma, 0x33},
    {Qt::Key_Period, 0x34},
    {Qt::Key_Slash, 0x35},
    {Qt::Key_At, hostkey::kAt},
    {Qt::Key_BracketLeft, hostkey::kLBracket},
    {Qt::Key_BracketRight, hostkey::kRBracket},
    {Qt::Key_Backslash, hostkey::kBackslash},
    {Qt::Key_AsciiCircum, hostkey::kCircumflex},
    {Qt::Key_yen, hostkey::kYen},
    {Qt::Key_Enter, hostkey::kNumpadEnter},
    {Qt::Key_Home, hostkey::kHome},
    {Qt::Key_Up, hostkey::kUp},
    {Qt::Key_PageUp, hostkey::kPrior},
    {Qt::Key_Left, hostkey::kLeft},
    {Qt::Key_Right, hostkey::kRight},
    {Qt::Key_End, hostkey::kEnd},
    {Qt::Key_Down, hostkey::kDown},
    {Qt::Key_PageDown, hostkey::kNext},
    {Qt::Key_Insert, hostkey::kInsert},
    {Qt::Key_Delete, hostkey::kDelete},
    {Qt::Key_Henkan, hostkey::kConvert},
    {Qt::Key_Muhenkan, hostkey::kNoConvert},
};

// Letter keys by their set-1 scan codes, A to Z.
constexpr uint8_t kLetterKeys[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                     0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                     0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

} // namespace

uint8_t QtHostKeyboard::machineKeyFromQtKey(int key, Qt::KeyboardModifiers modifiers) {
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return kLetterKeys[key - Qt::Key_A];
    if (key >= Qt::Key_F1 && key <= Qt::Key_F10)
        return static_cast<uint8_t>(hostkey::kF1 + key - Qt::Key_F1);
    if (key == Qt::Key_F11) return 0x57;
    if (key == Qt::Key_F12) return 0x58;
    if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        if (modifiers & Qt::KeypadModifier) {
            constexpr uint8_t pad[10] = {hostkey::kNumpad0, hostkey::kNumpad1, hostkey::kNumpad2,
                                         hostkey::kNumpad3, hostkey::kNumpad4, hostkey::kNumpad5,
                                         hostkey::kNumpad6, hostkey::kNumpad7, hostkey::kNumpad8,
                                         hostkey::kNumpad9};
            return pad[key - Qt::Key_0];
        }
        return key == Qt::Key_0 ? hostkey::kDigit0
                                : static_cast<uint8_t>(hostkey::kDigit1 + key - Qt::Key_1);
    }
    for (const QtKeyEntry& entry : kQtKeys)
        if (entry.qtKey == key) return entry.machineKey;
    return 0;
}

uint8_t QtHostKeyboard::machineKey(const QKeyEvent& event) {
#if defined(Q_OS_LINUX) || defined(Q_OS_FREEBSD)
    // X11 and Wayland both report X11 key codes.
    if (event.nativeScanCode() != 0) return hostKeyFromX11Keycode(event.nativeScanCode());
#endif
    return machineKeyFromQtKey(event.key(), event.modifiers());
}

void QtHostKeyboard::keyEvent(uint8_t key, bool down) {
    if (!acquired_ || key == 0) return;
    if (queue_.size() >= kQueueLimit) queue_.pop_front();
    queue_.push_back({key, down});
}

KeyFetchResult QtHostKeyboard::fetchKeyEvents(std::span<HostKeyEvent> out, size_t& count) {
    count = std::min(out.size(), queue_.size());
    std::copy_n(queue_.begin(), count, out.begin());
    queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(count));
    return KeyFetchResult::Ok;
}

bool QtHostKeyboard::acquire() {
    acquired_ = true;
    return true;
}

void QtHostKeyboard::unacquire() {
    acquired_ = false;
    queue_.clear();
}

} // namespace kivrel::app
