// SPDX-License-Identifier: GPL-3.0-or-later
// UTF-8 host text to the bytes the machine's keyboard types.
#include <gtest/gtest.h>

#include <string>

#include "input/machine_text.h"

namespace kivrel {
namespace {

// Each case gives host UTF-8 text, the machine bytes it should become and how many characters had
// no machine form. Kana with a voiced or semi-voiced mark become two bytes, for example が gives
// 0xB6 then 0xDE.
TEST(MachineText, Conversions) {
    struct Case {
        const char* name;
        std::string utf8;
        std::vector<uint8_t> bytes;
        size_t skipped;
    };
    // The U+0000 case builds its string with an explicit length of 6. A plain literal would stop
    // at the embedded zero, so the bytes after it would never reach the converter.
    const Case cases[] = {
        {"ascii with line breaks", "A~\\\r\n\t", {0x41, 0x7E, 0x5C, 0x0D, 0x0A, 0x09}, 0},
        {"half-width katakana", "｡ｱﾝﾞﾟ", {0xA1, 0xB1, 0xDD, 0xDE, 0xDF}, 0},
        {"yen and overline, narrow and wide", "¥‾￥￣", {0x5C, 0x7E, 0x5C, 0x7E}, 0},
        {"full-width ascii and the ideographic space",
         "！Ａｚ＼～　",
         {0x21, 0x41, 0x7A, 0x5C, 0x7E, 0x20},
         0},
        {"hiragana", "あいう", {0xB1, 0xB2, 0xB3}, 0},
        {"katakana", "アイウン", {0xB1, 0xB2, 0xB3, 0xDD}, 0},
        {"voiced and semi-voiced",
         "がぱヴゔポヺ",
         {0xB6, 0xDE, 0xCA, 0xDF, 0xB3, 0xDE, 0xB3, 0xDE, 0xCE, 0xDF, 0xA6, 0xDE},
         0},
        {"marks alone and combining",
         "゛゜か\u3099ハ\u309A",
         {0xDE, 0xDF, 0xB6, 0xDE, 0xCA, 0xDF},
         0},
        {"small kana; the ones without a small form full size",
         "ぁァゃッゎヵゖ",
         {0xA7, 0xA7, 0xAC, 0xAF, 0xDC, 0xB6, 0xB9},
         0},
        {"punctuation and the long vowel mark",
         "、。「」・ー",
         {0xA4, 0xA1, 0xA2, 0xA3, 0xA5, 0xB0},
         0},
        {"other forms of quotes, minus and wave dash",
         "“x”‘y’−〜",
         {0x22, 'x', 0x22, 0x27, 'y', 0x27, 0x2D, 0x7E},
         0},
        {"a line of BASIC",
         "ＰＲＩＮＴ　\"カナ\"",
         {'P', 'R', 'I', 'N', 'T', ' ', '"', 0xB6, 0xC5, '"'},
         0},
        {"kanji and kana without a form are skipped", "a漢字bゐヰヽ", {0x61, 0x62}, 5},
        {"next to the converted blocks", "｟｠ﾠ\u3040\u3097", {}, 5},
        {"emoji and other scripts", "a😀ẞé👍🏽b", {0x61, 0x62}, 4},
        {"invisible characters are not counted", "a\u200Db\uFE0F\uFEFF", {0x61, 0x62}, 0},
        {"ends at U+0000", std::string("ab\0漢", 6), {0x61, 0x62}, 0},
        {"malformed sequences dropped", "a\xC0\xAF\xED\xA0\x80\xFF\xE3\x81z", {0x61, 0x7A}, 4},
        {"truncated at the end", "a\xE3\x81", {0x61}, 1},
        {"empty", "", {}, 0},
    };
    for (const Case& c : cases) {
        // Starting from 99 rather than 0 shows that the call itself writes the count, including
        // the zero expected for most cases.
        size_t skipped = 99;
        // The case name is streamed into the failure message so a failing row can be told apart
        // from the others in this single loop.
        EXPECT_EQ(machineTextFromUtf8(c.utf8, skipped), c.bytes) << c.name;
        EXPECT_EQ(skipped, c.skipped) << c.name;
    }
}

} // namespace
} // namespace kivrel
