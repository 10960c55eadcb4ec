// SPDX-License-Identifier: GPL-3.0-or-later
// The keys a joystick's buttons and directions can type: the settings
// (Joy%dKeyCode..., Joy%dKeyUp ...) hold key numbers, which the machine
// turns into the codes its keyboard delivers and the settings sheet shows
// by name.
#pragma once

#include <cstdint>
#include <string_view>

namespace kivrel {

// The 55 key numbers the joystick keys are set to: 0 none, 1-18 named keys,
// 19-28 the digits 0-9, 29-54 the letters A-Z.
namespace joykey {
constexpr int kCount = 55;
// The machine code a key number types; 0 for none (also for numbers out of range).
uint8_t code(int32_t number);
// "DEFAULT", "UP", "LEFT" ... "0" ... "A" ...; empty out of range.
std::string_view name(int32_t number);
} // namespace joykey

} // namespace kivrel
