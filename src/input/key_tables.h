// SPDX-License-Identifier: GPL-3.0-or-later
// The host key code tables of the two keyboard layouts. The SMC layout
// follows the legends of the machine's own keyboard, the Windows layout those
// of a Japanese host keyboard. Each layout has seven tables of 256 codes,
// indexed by machine key code (host_key_codes.h); 0 means the key produces
// nothing in that table. Codes above 0x7F are the machine's half-width
// katakana (0xA1-0xDF, as in JIS X 0201).
#pragma once

#include <array>
#include <cstdint>

namespace kivrel {

enum class KeyLayoutId : uint8_t { Smc = 0, Windows = 1 };

namespace keytable {
constexpr int kNormal = 0;
constexpr int kShift = 1;
constexpr int kKana = 2;
constexpr int kKanaShift = 3;
constexpr int kRomaji = 4;
constexpr int kRomajiShift = 5;
constexpr int kCtrl = 6;
constexpr int kCount = 7;
} // namespace keytable

using KeyCodeTable = std::array<uint8_t, 256>;
using KeyLayoutTables = std::array<KeyCodeTable, keytable::kCount>;

const KeyLayoutTables& keyLayoutTables(KeyLayoutId layout);

// With the numeric lock off the numeric pad types the editing keys: NUMPAD7
// becomes HOME, NUMPAD8 UP ... DECIMAL DELETE; NUMPAD5 becomes no key (0).
// Every other key is returned unchanged.
uint8_t numericPadWithoutNumLock(uint8_t key);

} // namespace kivrel
