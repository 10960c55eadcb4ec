// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/host_key_codes.h"

#include <algorithm>
#include <array>

namespace kivrel {

namespace {

// clang-format off
constexpr HostKeyName kKeyNames[] = {
    {"ESCAPE", 0x01},     {"1", 0x02},          {"2", 0x03},         {"3", 0x04},
    {"4", 0x05},          {"5", 0x06},          {"6", 0x07},         {"7", 0x08},
    {"8", 0x09},          {"9", 0x0A},          {"0", 0x0B},         {"MINUS", 0x0C},
    {"EQUALS", 0x0D},     {"BACK", 0x0E},       {"TAB", 0x0F},       {"Q", 0x10},
    {"W", 0x11},          {"E", 0x12},          {"R", 0x13},         {"T", 0x14},
    {"Y", 0x15},          {"U", 0x16},          {"I", 0x17},         {"O", 0x18},
    {"P", 0x19},          {"LBRACKET", 0x1A},   {"RBRACKET", 0x1B},  {"RETURN", 0x1C},
    {"LCONTROL", 0x1D},   {"A", 0x1E},          {"S", 0x1F},         {"D", 0x20},
    {"F", 0x21},          {"G", 0x22},          {"H", 0x23},         {"J", 0x24},
    {"K", 0x25},          {"L", 0x26},          {"SEMICOLON", 0x27}, {"APOSTROPHE", 0x28},
    {"GRAVE", 0x29},      {"LSHIFT", 0x2A},     {"BACKSLASH", 0x2B}, {"Z", 0x2C},
    {"X", 0x2D},          {"C", 0x2E},          {"V", 0x2F},         {"B", 0x30},
    {"N", 0x31},          {"M", 0x32},          {"COMMA", 0x33},     {"PERIOD", 0x34},
    {"SLASH", 0x35},      {"RSHIFT", 0x36},     {"MULTIPLY", 0x37},  {"LMENU", 0x38},
    {"SPACE", 0x39},      {"CAPITAL", 0x3A},    {"F1", 0x3B},        {"F2", 0x3C},
    {"F3", 0x3D},         {"F4", 0x3E},         {"F5", 0x3F},        {"F6", 0x40},
    {"F7", 0x41},         {"F8", 0x42},         {"F9", 0x43},        {"F10", 0x44},
    {"NUMLOCK", 0x45},    {"SCROLL", 0x46},     {"NUMPAD7", 0x47},   {"NUMPAD8", 0x48},
    {"NUMPAD9", 0x49},    {"SUBTRACT", 0x4A},   {"NUMPAD4", 0x4B},   {"NUMPAD5", 0x4C},
    {"NUMPAD6", 0x4D},    {"ADD", 0x4E},        {"NUMPAD1", 0x4F},   {"NUMPAD2", 0x50},
    {"NUMPAD3", 0x51},    {"NUMPAD0", 0x52},    {"DECIMAL", 0x53},   {"OEM_102", 0x56},
    {"F11", 0x57},        {"F12", 0x58},        {"F13", 0x64},       {"F14", 0x65},
    {"F15", 0x66},        {"KANA", 0x70},       {"ABNT_C1", 0x73},   {"CONVERT", 0x79},
    {"NOCONVERT", 0x7B},  {"YEN", 0x7D},        {"ABNT_C2", 0x7E},   {"NUMPADEQUALS", 0x8D},
    {"CIRCUMFLEX", 0x90}, {"AT", 0x91},         {"COLON", 0x92},     {"UNDERLINE", 0x93},
    {"KANJI", 0x94},      {"STOP", 0x95},       {"AX", 0x96},        {"UNLABELED", 0x97},
    {"NUMPADENTER", 0x9C}, {"RCONTROL", 0x9D},  {"NUMPADCOMMA", 0xB3}, {"DIVIDE", 0xB5},
    {"SYSRQ", 0xB7},      {"RMENU", 0xB8},      {"PAUSE", 0xC5},     {"HOME", 0xC7},
    {"UP", 0xC8},         {"PRIOR", 0xC9},      {"LEFT", 0xCB},      {"RIGHT", 0xCD},
    {"END", 0xCF},        {"DOWN", 0xD0},       {"NEXT", 0xD1},      {"INSERT", 0xD2},
    {"DELETE", 0xD3},     {"LWIN", 0xDB},       {"RWIN", 0xDC},      {"APPS", 0xDD},
};
// Other names people use for the same keys.
constexpr HostKeyName kKeyAliases[] = {
    {"ESC", 0x01},        {"BACKSPACE", 0x0E},  {"ENTER", 0x1C},     {"CTRL", 0x1D},
    {"CONTROL", 0x1D},    {"SHIFT", 0x2A},      {"ALT", 0x38},       {"CAPSLOCK", 0x3A},
    {"PAGEUP", 0xC9},     {"PAGEDOWN", 0xD1},   {"DEL", 0xD3},       {"INS", 0xD2},
};
// clang-format on

constexpr bool namesInCodeOrder() {
    for (size_t i = 1; i < std::size(kKeyNames); ++i)
        if (kKeyNames[i - 1].code >= kKeyNames[i].code) return false;
    return true;
}
static_assert(namesInCodeOrder());

// evdev key code -> machine key code. Codes 1-83 are the set-1 scan codes
// themselves; the keys whose Japanese legend differs from the US one take
// the code of their Japanese name, as the key tables expect.
constexpr std::array<uint8_t, 256> buildEvdevTable() {
    std::array<uint8_t, 256> t{};
    for (int code = 1; code <= 83; ++code)
        t[code] = static_cast<uint8_t>(code);
    t[13] = hostkey::kCircumflex; // KEY_EQUAL: ^ ~
    t[26] = hostkey::kAt;         // KEY_LEFTBRACE: @ `
    t[27] = hostkey::kLBracket;   // KEY_RIGHTBRACE: [ {
    t[40] = hostkey::kColon;      // KEY_APOSTROPHE: : *
    t[41] = hostkey::kKanji;      // KEY_GRAVE: hankaku/zenkaku
    t[43] = hostkey::kRBracket;   // KEY_BACKSLASH: ] }
    t[85] = hostkey::kKanji;      // KEY_ZENKAKUHANKAKU
    t[86] = 0x56;                 // KEY_102ND
    t[87] = 0x57;                 // KEY_F11
    t[88] = 0x58;                 // KEY_F12
    t[89] = hostkey::kBackslash;  // KEY_RO: \ _
    t[90] = hostkey::kKana;       // KEY_KATAKANA
    t[91] = hostkey::kKana;       // KEY_HIRAGANA
    t[92] = hostkey::kConvert;    // KEY_HENKAN
    t[93] = hostkey::kKana;       // KEY_KATAKANAHIRAGANA
    t[94] = hostkey::kNoConvert;  // KEY_MUHENKAN
    t[95] = 0xB3;                 // KEY_KPJPCOMMA
    t[96] = hostkey::kNumpadEnter;
    t[97] = hostkey::kRControl;
    t[98] = 0xB5;             // KEY_KPSLASH
    t[99] = 0xB7;             // KEY_SYSRQ
    t[100] = hostkey::kRMenu; // KEY_RIGHTALT
    t[102] = hostkey::kHome;
    t[103] = hostkey::kUp;
    t[104] = hostkey::kPrior;
    t[105] = hostkey::kLeft;
    t[106] = hostkey::kRight;
    t[107] = hostkey::kEnd;
    t[108] = hostkey::kDown;
    t[109] = hostkey::kNext;
    t[110] = hostkey::kInsert;
    t[111] = hostkey::kDelete;
    t[117] = 0x8D;          // KEY_KPEQUAL
    t[119] = 0xC5;          // KEY_PAUSE
    t[121] = 0xB3;          // KEY_KPCOMMA
    t[124] = hostkey::kYen; // KEY_YEN
    t[125] = 0xDB;          // KEY_LEFTMETA
    t[126] = 0xDC;          // KEY_RIGHTMETA
    t[127] = 0xDD;          // KEY_COMPOSE
    t[183] = 0x64;          // KEY_F13
    t[184] = 0x65;          // KEY_F14
    t[185] = 0x66;          // KEY_F15
    return t;
}
constexpr std::array<uint8_t, 256> kEvdevTable = buildEvdevTable();

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
        if (x != y) return false;
    }
    return true;
}

} // namespace

std::span<const HostKeyName> hostKeyNames() {
    return kKeyNames;
}

std::span<const HostKeyName> hostKeyAliases() {
    return kKeyAliases;
}

std::optional<uint8_t> hostKeyFromName(std::string_view name) {
    for (const HostKeyName& k : kKeyNames)
        if (equalsIgnoringCase(k.name, name)) return k.code;
    for (const HostKeyName& k : kKeyAliases)
        if (equalsIgnoringCase(k.name, name)) return k.code;
    return std::nullopt;
}

std::string_view hostKeyName(uint8_t code) {
    auto it = std::lower_bound(std::begin(kKeyNames), std::end(kKeyNames), code,
                               [](const HostKeyName& k, uint8_t c) { return k.code < c; });
    return it != std::end(kKeyNames) && it->code == code ? it->name : std::string_view{};
}

uint8_t hostKeyFromEvdev(uint32_t evdevCode) {
    return evdevCode < kEvdevTable.size() ? kEvdevTable[evdevCode] : 0;
}

uint8_t hostKeyFromX11Keycode(uint32_t x11Keycode) {
    return x11Keycode >= 8 ? hostKeyFromEvdev(x11Keycode - 8) : 0;
}

} // namespace kivrel
