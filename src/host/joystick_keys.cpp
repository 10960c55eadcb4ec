// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/joystick_keys.h"

#include <iterator>

namespace kivrel {

namespace joykey {

namespace {
struct NamedKey {
    std::string_view name;
    uint8_t code;
};
// clang-format off
constexpr NamedKey kNamedKeys[] = {
    {"DEFAULT", 0x00}, {"UP", 0x17},  {"LEFT", 0x16},  {"RIGHT", 0x19}, {"DOWN", 0x1C},
    {"SPACE", 0x20},   {"RETURN", 0x0D}, {"ESC", 0x1B}, {"TAB", 0x09},  {"HELP", 0x1D},
    {"INS", 0x0F},     {"DEL", 0x11},  {"HOME", 0x14},  {"CLR", 0x0E},  {"F1", 0x01},
    {"F2", 0x02},      {"F3", 0x04},   {"F4", 0x06},    {"F5", 0x0B},
};
// clang-format on
constexpr std::string_view kDigitNames[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
constexpr std::string_view kLetterNames[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I",
                                             "J", "K", "L", "M", "N", "O", "P", "Q", "R",
                                             "S", "T", "U", "V", "W", "X", "Y", "Z"};
static_assert(std::size(kNamedKeys) + std::size(kDigitNames) + std::size(kLetterNames) == kCount);
} // namespace

uint8_t code(int32_t number) {
    if (number >= 1 && number <= 18) return kNamedKeys[number].code;
    if (number >= 19 && number <= 28) return static_cast<uint8_t>(number + 29);
    if (number >= 29 && number <= 54) return static_cast<uint8_t>(number + 36);
    return 0;
}

std::string_view name(int32_t number) {
    if (number >= 0 && number <= 18) return kNamedKeys[number].name;
    if (number >= 19 && number <= 28) return kDigitNames[number - 19];
    if (number >= 29 && number <= 54) return kLetterNames[number - 29];
    return {};
}

} // namespace joykey

} // namespace kivrel
