// SPDX-License-Identifier: GPL-3.0-or-later
// Machine key codes: the host keys as the key tables index them. A code is
// the key's set-1 scan code, with 0x80 added for the extended keys, as a
// Japanese 106/109-key keyboard reports them (so the key right of 0 is
// CIRCUMFLEX, not EQUALS). The names are those the key tables, the headless
// runner's --key option and the tests use.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace kivrel {

namespace hostkey {
constexpr uint8_t kEscape = 0x01;
constexpr uint8_t kDigit1 = 0x02; // 1 ... 9 are 0x02-0x0A, 0 is 0x0B
constexpr uint8_t kDigit0 = 0x0B;
constexpr uint8_t kMinus = 0x0C;
constexpr uint8_t kEquals = 0x0D;
constexpr uint8_t kBack = 0x0E;
constexpr uint8_t kTab = 0x0F;
constexpr uint8_t kLBracket = 0x1A;
constexpr uint8_t kRBracket = 0x1B;
constexpr uint8_t kReturn = 0x1C;
constexpr uint8_t kLControl = 0x1D;
constexpr uint8_t kLShift = 0x2A;
constexpr uint8_t kBackslash = 0x2B;
constexpr uint8_t kRShift = 0x36;
constexpr uint8_t kMultiply = 0x37;
constexpr uint8_t kLMenu = 0x38;
constexpr uint8_t kSpace = 0x39;
constexpr uint8_t kCapital = 0x3A;
constexpr uint8_t kF1 = 0x3B; // F1 ... F10 are 0x3B-0x44
constexpr uint8_t kF5 = 0x3F;
constexpr uint8_t kNumLock = 0x45;
constexpr uint8_t kScroll = 0x46;
constexpr uint8_t kNumpad7 = 0x47;
constexpr uint8_t kNumpad8 = 0x48;
constexpr uint8_t kNumpad9 = 0x49;
constexpr uint8_t kSubtract = 0x4A;
constexpr uint8_t kNumpad4 = 0x4B;
constexpr uint8_t kNumpad5 = 0x4C;
constexpr uint8_t kNumpad6 = 0x4D;
constexpr uint8_t kAdd = 0x4E;
constexpr uint8_t kNumpad1 = 0x4F;
constexpr uint8_t kNumpad2 = 0x50;
constexpr uint8_t kNumpad3 = 0x51;
constexpr uint8_t kNumpad0 = 0x52;
constexpr uint8_t kDecimal = 0x53;
constexpr uint8_t kKana = 0x70;
constexpr uint8_t kConvert = 0x79;
constexpr uint8_t kNoConvert = 0x7B;
constexpr uint8_t kYen = 0x7D;
constexpr uint8_t kCircumflex = 0x90;
constexpr uint8_t kAt = 0x91;
constexpr uint8_t kColon = 0x92;
constexpr uint8_t kKanji = 0x94;
constexpr uint8_t kNumpadEnter = 0x9C;
constexpr uint8_t kRControl = 0x9D;
constexpr uint8_t kRMenu = 0xB8;
constexpr uint8_t kHome = 0xC7;
constexpr uint8_t kUp = 0xC8;
constexpr uint8_t kPrior = 0xC9;
constexpr uint8_t kLeft = 0xCB;
constexpr uint8_t kRight = 0xCD;
constexpr uint8_t kEnd = 0xCF;
constexpr uint8_t kDown = 0xD0;
constexpr uint8_t kNext = 0xD1;
constexpr uint8_t kInsert = 0xD2;
constexpr uint8_t kDelete = 0xD3;
} // namespace hostkey

struct HostKeyName {
    std::string_view name;
    uint8_t code;
};

// Every named key, in code order.
std::span<const HostKeyName> hostKeyNames();
// Further names for some of them: ESC, ENTER, BACKSPACE, CTRL, SHIFT ...
std::span<const HostKeyName> hostKeyAliases();
// The code of a key name ("A", "RETURN", "NUMPAD8" ...) or an alias
// ("ESC"), case-insensitive.
std::optional<uint8_t> hostKeyFromName(std::string_view name);
// The name of a code; empty for codes without a name.
std::string_view hostKeyName(uint8_t code);

// Linux reports physical keys as evdev key codes (X11 key codes are the
// evdev codes plus 8). The keys are taken at the positions of a Japanese
// keyboard: the key right of 0 is CIRCUMFLEX, the one right of P is AT, and
// so on. Returns 0 for keys the machine does not know.
uint8_t hostKeyFromEvdev(uint32_t evdevCode);
uint8_t hostKeyFromX11Keycode(uint32_t x11Keycode);

} // namespace kivrel
