// SPDX-License-Identifier: GPL-3.0-or-later
// Host text to the bytes the machine's keyboard types. The keyboard hands
// the program one byte per character: ASCII and the half-width katakana of
// JIS X 0201 at 0xA1-0xDF (0x80-0x9F and 0xE0-0xFF are graphic symbols with
// no host text of their own). A double-byte code would arrive as two single
// characters, so Japanese text is typed the way the machine's own keyboard
// types it: full-width letters as ASCII, hiragana and katakana as half-width
// katakana, a voiced syllable as its base kana and the mark ﾞ or ﾟ. Linux
// hosts hand text over in UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace kivrel {

// Converts UTF-8 text; the text ends at a U+0000. Characters the machine
// cannot type (kanji, other scripts, symbols, emoji) and malformed UTF-8
// sequences are left out and counted in `skipped`; invisible format
// characters (zero-width spaces and joiners, variation selectors, the byte
// order mark) are left out without counting. YEN SIGN and OVERLINE become
// 0x5C and 0x7E, their JIS X 0201 codes.
std::vector<uint8_t> machineTextFromUtf8(std::string_view utf8, size_t& skipped);
std::vector<uint8_t> machineTextFromUtf8(std::string_view utf8);

} // namespace kivrel
