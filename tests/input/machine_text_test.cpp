// UTF-8 host text to the machine's character set.
#include <gtest/gtest.h>

#include <string>

#include "input/machine_text.h"

namespace kivrel {
namespace {

TEST(MachineText, Conversions) {
    struct Case {
        const char* name;
        std::string utf8;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"ascii with line breaks", "A~\\\r\n\t", {0x41, 0x7E, 0x5C, 0x0D, 0x0A, 0x09}},
        {"half-width katakana", "｡ｱﾝﾞﾟ", {0xA1, 0xB1, 0xDD, 0xDE, 0xDF}},
        {"yen and overline", "¥‾", {0x5C, 0x7E}},
        {"double-byte", "あ漢Ａ", {0x82, 0xA0, 0x8A, 0xBF, 0x82, 0x60}},
        {"both forms of the wave dash", "〜～－", {0x81, 0x60, 0x81, 0x60, 0x81, 0x7C}},
        {"no Shift-JIS form is dropped", "a😀ẞb", {0x61, 0x62}},
        {"ends at U+0000", std::string("ab\0cd", 5), {0x61, 0x62}},
        {"malformed bytes dropped", "a\xC0\xAF\xED\xA0\x80\xFF\xE3\x81z", {0x61, 0x7A}},
        {"truncated at the end", "a\xE3\x81", {0x61}},
        {"empty", "", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(machineTextFromUtf8(c.utf8), c.bytes) << c.name;
}

} // namespace
} // namespace kivrel
