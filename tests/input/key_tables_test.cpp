// SPDX-License-Identifier: GPL-3.0-or-later
// The key tables of both layouts against the layout charts: every row of
// the charts, cell by cell, and nothing else (every key the charts do not
// name types nothing). The kana cells carry their glyph, which must convert
// to the cell's code.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "host/host_key_codes.h"
#include "input/key_tables.h"
#include "input/machine_text.h"

namespace kivrel {
namespace {

// Whitespace-separated name and code pairs, read by expectedTables with >>, so each code token
// keeps its trailing comma or period. Parsing it with stoi in base 16 accepts the 0x prefix and
// stops at that punctuation. Each code is written into all seven tables for that key.
const char* const kSameEverywhereChart = R"(
ESCAPE 0x1B, BACK 0x08, RETURN 0x0D, MULTIPLY 0x2A, SPACE 0x20, NUMPAD7 0x37, NUMPAD8 0x38, NUMPAD9 0x39, SUBTRACT 0x2D, NUMPAD4 0x34, NUMPAD5 0x35, NUMPAD6 0x36, ADD 0x2B, NUMPAD1 0x31, NUMPAD2 0x32, NUMPAD3 0x33, NUMPAD0 0x30, DECIMAL 0x2E, NOCONVERT 0x09, NUMPADEQUALS 0x3D, NUMPADENTER 0x0D, NUMPADCOMMA 0x2C, DIVIDE 0x2F, HOME 0x14, UP 0x17, PRIOR 0x12, LEFT 0x16, RIGHT 0x19, END 0x0E, DOWN 0x1C, NEXT 0x03, INSERT 0x0F, DELETE 0x11.
)";

// Has only four code columns. expectedTables takes columns 0 and 1 for SMC and columns 2 and 3 for
// Windows, and works out the other tables from the letter itself. The blank line before the
// closing delimiter is skipped by parseChart because it does not start with "| ".
const char* const kLetterChart = R"(
| Host key (code) | SMC layout kana | SMC layout kana+SHIFT | Windows layout kana | Windows layout kana+SHIFT |
|---|---|---|---|---|
| Q (0x10) | B6 ｶ | B6 ｶ | C0 ﾀ | C0 ﾀ |
| W (0x11) | B7 ｷ | B7 ｷ | C3 ﾃ | C3 ﾃ |
| E (0x12) | B8 ｸ | B8 ｸ | B2 ｲ | A8 ｨ |
| R (0x13) | B9 ｹ | B9 ｹ | BD ｽ | BD ｽ |
| T (0x14) | BA ｺ | BA ｺ | B6 ｶ | B6 ｶ |
| Y (0x15) | CA ﾊ | CA ﾊ | DD ﾝ | DD ﾝ |
| U (0x16) | CB ﾋ | CB ﾋ | C5 ﾅ | C5 ﾅ |
| I (0x17) | CC ﾌ | CC ﾌ | C6 ﾆ | C6 ﾆ |
| O (0x18) | CD ﾍ | CD ﾍ | D7 ﾗ | D7 ﾗ |
| P (0x19) | CE ﾎ | CE ﾎ | BE ｾ | BE ｾ |
| A (0x1E) | BB ｻ | BB ｻ | C1 ﾁ | C1 ﾁ |
| S (0x1F) | BC ｼ | BC ｼ | C4 ﾄ | C4 ﾄ |
| D (0x20) | BD ｽ | BD ｽ | BC ｼ | BC ｼ |
| F (0x21) | BE ｾ | BE ｾ | CA ﾊ | CA ﾊ |
| G (0x22) | BF ｿ | BF ｿ | B7 ｷ | B7 ｷ |
| H (0x23) | CF ﾏ | CF ﾏ | B8 ｸ | B8 ｸ |
| J (0x24) | D0 ﾐ | D0 ﾐ | CF ﾏ | CF ﾏ |
| K (0x25) | D1 ﾑ | D1 ﾑ | C9 ﾉ | C9 ﾉ |
| L (0x26) | D2 ﾒ | D2 ﾒ | D8 ﾘ | D8 ﾘ |
| Z (0x2C) | C0 ﾀ | C0 ﾀ | C2 ﾂ | AF ｯ |
| X (0x2D) | C1 ﾁ | C1 ﾁ | BB ｻ | BB ｻ |
| C (0x2E) | C2 ﾂ | AF ｯ | BF ｿ | BF ｿ |
| V (0x2F) | C3 ﾃ | C3 ﾃ | CB ﾋ | CB ﾋ |
| B (0x30) | C4 ﾄ | C4 ﾄ | BA ｺ | BA ｺ |
| N (0x31) | D4 ﾔ | AC ｬ | D0 ﾐ | D0 ﾐ |
| M (0x32) | D5 ﾕ | AD ｭ | D3 ﾓ | D3 ﾓ |

)";

// The seven code columns are used directly as table indices 0 to 6 by expectedTables, and the same
// order is spelled out in tableNames. A "-" cell becomes 0, meaning the key types nothing in that
// table. The chart has 26 rows, the count ChartRowsNameTheirKeys expects.
const char* const kSmcChart = R"(
| Host key (code) | normal | SHIFT | kana | kana+SHIFT | romaji | romaji+SHIFT | CTRL |
|---|---|---|---|---|---|---|---|
| 1 (0x02) | 31 | 21 | B1 ｱ | A7 ｧ | 31 | 21 | - |
| 2 (0x03) | 32 | 40 | B2 ｲ | A8 ｨ | 32 | 40 | - |
| 3 (0x04) | 33 | 23 | B3 ｳ | A9 ｩ | 33 | 23 | - |
| 4 (0x05) | 34 | 24 | B4 ｴ | AA ｪ | 34 | 24 | - |
| 5 (0x06) | 35 | 25 | B5 ｵ | AB ｫ | 35 | 25 | - |
| 6 (0x07) | 36 | 5E | C5 ﾅ | C5 ﾅ | 36 | 5E | - |
| 7 (0x08) | 37 | 26 | C6 ﾆ | C6 ﾆ | 37 | 26 | - |
| 8 (0x09) | 38 | 2A | C7 ﾇ | C7 ﾇ | 38 | 2A | - |
| 9 (0x0A) | 39 | 28 | C8 ﾈ | C8 ﾈ | 39 | 28 | - |
| 0 (0x0B) | 30 | 29 | C9 ﾉ | C9 ﾉ | 30 | 29 | - |
| MINUS (0x0C) | 2D | 5F | D7 ﾗ | D7 ﾗ | B0 ｰ | 5F | - |
| EQUALS (0x0D) | - | - | - | D8 ﾘ | - | - | - |
| LBRACKET (0x1A) | 5D | 7D | DB ﾛ | B0 ｰ | A3 ｣ | 7D | 1D |
| RBRACKET (0x1B) | 60 | 7E | DF ﾟ | A3 ｣ | 60 | 7E | - |
| LCONTROL (0x1D) | 09 | 09 | 09 | 09 | 09 | 09 | 09 |
| SEMICOLON (0x27) | 3B | 3A | D3 ﾓ | D3 ﾓ | 3B | 3A | - |
| APOSTROPHE (0x28) | - | - | - | A2 ｢ | - | - | - |
| GRAVE (0x29) | - | - | - | A3 ｣ | - | - | - |
| BACKSLASH (0x2B) | 5C | 7C | DD ﾝ | A5 ･ | 5C | 7C | 1C |
| COMMA (0x33) | 2C | 3C | D6 ﾖ | AE ｮ | A4 ､ | 3C | - |
| PERIOD (0x34) | 2E | 3E | DC ﾜ | A4 ､ | A1 ｡ | 3E | 1E |
| SLASH (0x35) | 2F | 3F | A6 ｦ | A1 ｡ | A5 ･ | 3F | 1F |
| YEN (0x7D) | 7F | 7F | D9 ﾙ | D9 ﾙ | 7F | 7F | 7F |
| CIRCUMFLEX (0x90) | 3D | 2B | D8 ﾘ | D8 ﾘ | 3D | 2B | - |
| AT (0x91) | 5B | 7B | DA ﾚ | DA ﾚ | A2 ｢ | 7B | - |
| COLON (0x92) | 27 | 22 | DE ﾞ | A2 ｢ | 27 | 22 | - |
)";

// Same column layout as the SMC chart, with 23 rows; TAB takes the row that LCONTROL has in the
// SMC chart.
const char* const kWindowsChart = R"(
| Host key (code) | normal | SHIFT | kana | kana+SHIFT | romaji | romaji+SHIFT | CTRL |
|---|---|---|---|---|---|---|---|
| 1 (0x02) | 31 | 21 | C7 ﾇ | C7 ﾇ | 31 | 21 | - |
| 2 (0x03) | 32 | 22 | CC ﾌ | CC ﾌ | 32 | 22 | - |
| 3 (0x04) | 33 | 23 | B1 ｱ | A7 ｧ | 33 | 23 | - |
| 4 (0x05) | 34 | 24 | B3 ｳ | A9 ｩ | 34 | 24 | - |
| 5 (0x06) | 35 | 25 | B4 ｴ | AA ｪ | 35 | 25 | - |
| 6 (0x07) | 36 | 26 | B5 ｵ | AB ｫ | 36 | 26 | - |
| 7 (0x08) | 37 | 27 | D4 ﾔ | AC ｬ | 37 | 27 | - |
| 8 (0x09) | 38 | 28 | D5 ﾕ | AD ｭ | 38 | 28 | - |
| 9 (0x0A) | 39 | 29 | D6 ﾖ | AE ｮ | 39 | 29 | - |
| 0 (0x0B) | 30 | - | DC ﾜ | A6 ｦ | 30 | - | - |
| MINUS (0x0C) | 2D | 3D | CE ﾎ | CE ﾎ | B0 ｰ | 3D | - |
| TAB (0x0F) | 09 | 09 | 09 | 09 | 09 | 09 | 09 |
| LBRACKET (0x1A) | 5B | 7B | DF ﾟ | A2 ｢ | A2 ｢ | 7B | 1B |
| RBRACKET (0x1B) | 5D | 7D | D1 ﾑ | A3 ｣ | A3 ｣ | 7D | 1D |
| SEMICOLON (0x27) | 3B | 2B | DA ﾚ | DA ﾚ | 3B | 2B | - |
| BACKSLASH (0x2B) | 5C | 5F | DB ﾛ | DB ﾛ | 5C | 5F | 1C |
| COMMA (0x33) | 2C | 3C | C8 ﾈ | A4 ､ | A4 ､ | 3C | - |
| PERIOD (0x34) | 2E | 3E | D9 ﾙ | A1 ｡ | A1 ｡ | 3E | 1E |
| SLASH (0x35) | 2F | 3F | D2 ﾒ | A5 ･ | A5 ･ | 3F | 1F |
| YEN (0x7D) | 5C | 7C | B0 ｰ | B0 ｰ | 5C | 7C | - |
| CIRCUMFLEX (0x90) | 5E | 7E | CD ﾍ | CD ﾍ | 5E | 7E | - |
| AT (0x91) | 40 | 60 | DE ﾞ | DE ﾞ | 40 | 60 | - |
| COLON (0x92) | 3A | 2A | B9 ｹ | B9 ｹ | 3A | 2A | - |
)";

// Strips spaces only, not tabs, from both ends; an all-space or empty string gives an empty
// string. Example: "  B6 ｶ " becomes "B6 ｶ".
std::string trim(const std::string& s) {
    const size_t b = s.find_first_not_of(' ');
    const size_t e = s.find_last_not_of(' ');
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// One chart row: the key name as written, the host key code parsed from its parentheses, and one
// code per remaining column, with 0 for "-".
struct ChartRow {
    std::string name;
    uint8_t key;
    std::vector<uint8_t> codes;
};

// "| NAME (0xKK) | B6 ｶ | - | ... |" rows; header and rule rows are skipped.
std::vector<ChartRow> parseChart(const char* chart) {
    std::vector<ChartRow> rows;
    std::istringstream lines(chart);
    std::string line;
    while (std::getline(lines, line)) {
        // Rule rows start with "|-" and the blank line starts with nothing, so both fail the "| "
        // test; only the header needs its own check.
        if (line.rfind("| ", 0) != 0 || line.rfind("| Host key", 0) == 0) continue;
        std::vector<std::string> cells;
        // Dropping the leading '|' makes the key column the first cell. getline with '|' yields no
        // empty cell after the trailing '|', so the cell count equals the column count.
        std::istringstream parts(line.substr(1));
        std::string cell;
        while (std::getline(parts, cell, '|'))
            cells.push_back(trim(cell));
        const std::string& head = cells.at(0);
        const size_t paren = head.find(" (0x");
        EXPECT_NE(paren, std::string::npos) << line;
        // Example: "Q (0x10)" gives the name "Q" and the key 0x10, because stoi parses from after
        // "0x" and stops at ')'.
        ChartRow row{head.substr(0, paren),
                     static_cast<uint8_t>(std::stoi(head.substr(paren + 4), nullptr, 16)),
                     {}};
        for (size_t i = 1; i < cells.size(); ++i) {
            const std::string& c = cells[i];
            if (c == "-") {
                row.codes.push_back(0);
                continue;
            }
            // The first two characters are the hex code, so "B6 ｶ" gives 0xB6 and c.substr(3) is
            // the glyph after the space.
            const auto code = static_cast<uint8_t>(std::stoi(c.substr(0, 2), nullptr, 16));
            // Plain cells such as "31" are two characters long and skip the glyph check.
            if (c.size() > 3) { // the glyph of a katakana code
                // The glyph's UTF-8 must convert to exactly the one byte written in the cell.
                EXPECT_EQ(machineTextFromUtf8(c.substr(3)), std::vector<uint8_t>{code}) << line;
            }
            row.codes.push_back(code);
        }
        rows.push_back(row);
    }
    return rows;
}

// Builds the tables in three passes where later writes win: the common keys go into every table,
// then the letters, then the layout's own chart. The SMC-only entry comes last. Value-initialising
// t leaves every key that no chart names at 0.
KeyLayoutTables expectedTables(KeyLayoutId layout) {
    KeyLayoutTables t{};
    std::istringstream pairs(kSameEverywhereChart);
    std::string name, code;
    while (pairs >> name >> code) {
        const auto key = hostKeyFromName(name);
        EXPECT_TRUE(key.has_value()) << name;
        for (auto& table : t)
            table[*key] = static_cast<uint8_t>(std::stoi(code, nullptr, 16));
    }
    const bool windows = layout == KeyLayoutId::Windows;
    for (const ChartRow& r : parseChart(kLetterChart)) {
        // upper is the letter's ASCII value. For Q it is 0x51, giving 0x71 in the normal table and
        // 0x11 in the CTRL table, while SHIFT and both romaji tables keep 0x51.
        const auto upper = static_cast<uint8_t>(r.name.at(0));
        t[keytable::kNormal][r.key] = static_cast<uint8_t>(upper + 0x20);
        t[keytable::kShift][r.key] = upper;
        t[keytable::kKana][r.key] = r.codes.at(windows ? 2 : 0);
        t[keytable::kKanaShift][r.key] = r.codes.at(windows ? 3 : 1);
        t[keytable::kRomaji][r.key] = upper;
        t[keytable::kRomajiShift][r.key] = upper;
        t[keytable::kCtrl][r.key] = static_cast<uint8_t>(upper - 0x40);
    }
    for (const ChartRow& r : parseChart(windows ? kWindowsChart : kSmcChart)) {
        // Reported rather than asserted; the loop below is bounded by both 7 and the actual size,
        // so a short row fills only the columns it has.
        EXPECT_EQ(r.codes.size(), 7u) << r.name;
        for (size_t i = 0; i < 7 && i < r.codes.size(); ++i)
            t[i][r.key] = r.codes[i];
    }
    // Host key 0x81 appears in no chart row, so its CTRL entry for the SMC layout is set by hand.
    if (!windows) t[keytable::kCtrl][0x81] = 0x1B;
    return t;
}

// Each row's name must resolve through hostKeyFromName to the code in its parentheses. The total
// of 26 letter rows plus 26 SMC rows plus 23 Windows rows also catches any row that parseChart
// silently skipped.
TEST(KeyTables, ChartRowsNameTheirKeys) {
    size_t rows = 0;
    for (const char* chart : {kLetterChart, kSmcChart, kWindowsChart}) {
        for (const ChartRow& r : parseChart(chart)) {
            EXPECT_EQ(hostKeyFromName(r.name), r.key) << r.name;
            ++rows;
        }
    }
    EXPECT_EQ(rows, 26u + 26u + 23u);
}

// Every one of the 256 keys in every table is compared, so a code in the real tables that the
// charts do not name fails as well as a wrong code does.
TEST(KeyTables, EveryCellOfBothLayouts) {
    const char* tableNames[] = {"normal", "SHIFT",        "kana", "kana+SHIFT",
                                "romaji", "romaji+SHIFT", "CTRL"};
    for (KeyLayoutId layout : {KeyLayoutId::Smc, KeyLayoutId::Windows}) {
        const KeyLayoutTables expected = expectedTables(layout);
        const KeyLayoutTables& actual = keyLayoutTables(layout);
        for (int t = 0; t < keytable::kCount; ++t) {
            for (int key = 0; key < 256; ++key) {
                EXPECT_EQ(actual[t][key], expected[t][key])
                    << (layout == KeyLayoutId::Smc ? "SMC " : "Windows ") << tableNames[t]
                    << " key 0x" << std::hex << key << " "
                    << hostKeyName(static_cast<uint8_t>(key));
            }
        }
    }
}

// Without Num Lock the digit and decimal keys become navigation keys. SUBTRACT, ADD, and the
// non-pad keys A and RETURN come back unchanged, and NUMPAD5 maps to 0.
TEST(KeyTables, NumericPadWithoutNumLock) {
    const std::pair<const char*, const char*> remap[] = {
        {"NUMPAD7", "HOME"}, {"NUMPAD8", "UP"},    {"NUMPAD9", "PRIOR"},  {"SUBTRACT", "SUBTRACT"},
        {"NUMPAD4", "LEFT"}, {"NUMPAD6", "RIGHT"}, {"ADD", "ADD"},        {"NUMPAD1", "END"},
        {"NUMPAD2", "DOWN"}, {"NUMPAD3", "NEXT"},  {"NUMPAD0", "INSERT"}, {"DECIMAL", "DELETE"},
        {"A", "A"},          {"RETURN", "RETURN"},
    };
    for (const auto& [from, to] : remap)
        EXPECT_EQ(numericPadWithoutNumLock(*hostKeyFromName(from)), *hostKeyFromName(to)) << from;
    EXPECT_EQ(numericPadWithoutNumLock(*hostKeyFromName("NUMPAD5")), 0);
}

TEST(HostKeyCodes, NamesAndLinuxKeyCodes) {
    // The name lookup ignores case, as "numpad8" shows. An unknown name gives nullopt, and a code
    // with no name gives an empty string.
    EXPECT_EQ(hostKeyFromName("numpad8"), 0x48);
    EXPECT_EQ(hostKeyFromName("LSHIFT"), 0x2A);
    EXPECT_EQ(hostKeyFromName("NOSUCHKEY"), std::nullopt);
    EXPECT_EQ(hostKeyName(0x1C), "RETURN");
    EXPECT_EQ(hostKeyName(0x54), "");
    // Every entry of the name list must resolve back to its own code.
    for (const HostKeyName& k : hostKeyNames())
        EXPECT_EQ(hostKeyFromName(k.name), k.code);

    // evdev codes at the positions of a Japanese keyboard.
    const std::pair<uint32_t, const char*> evdev[] = {
        {1, "ESCAPE"},      {2, "1"},
        {11, "0"},          {12, "MINUS"},
        {13, "CIRCUMFLEX"}, {15, "TAB"},
        {16, "Q"},          {26, "AT"},
        {27, "LBRACKET"},   {28, "RETURN"},
        {29, "LCONTROL"},   {39, "SEMICOLON"},
        {40, "COLON"},      {41, "KANJI"},
        {42, "LSHIFT"},     {43, "RBRACKET"},
        {57, "SPACE"},      {58, "CAPITAL"},
        {59, "F1"},         {72, "NUMPAD8"},
        {87, "F11"},        {89, "BACKSLASH"},
        {92, "CONVERT"},    {93, "KANA"},
        {94, "NOCONVERT"},  {96, "NUMPADENTER"},
        {97, "RCONTROL"},   {98, "DIVIDE"},
        {100, "RMENU"},     {102, "HOME"},
        {103, "UP"},        {104, "PRIOR"},
        {105, "LEFT"},      {106, "RIGHT"},
        {107, "END"},       {108, "DOWN"},
        {109, "NEXT"},      {110, "INSERT"},
        {111, "DELETE"},    {124, "YEN"},
    };
    // An X11 keycode is the evdev code plus 8, and both must give the same host key.
    for (const auto& [code, name] : evdev) {
        EXPECT_EQ(hostKeyFromEvdev(code), *hostKeyFromName(name)) << code;
        EXPECT_EQ(hostKeyFromX11Keycode(code + 8), *hostKeyFromName(name)) << code;
    }
    // Evdev code 0, the unmapped 240, and the out-of-range 100000 all give 0, as does X11 keycode
    // 3, which lies below the offset of 8.
    EXPECT_EQ(hostKeyFromEvdev(0), 0);
    EXPECT_EQ(hostKeyFromEvdev(240), 0);
    EXPECT_EQ(hostKeyFromEvdev(100000), 0);
    EXPECT_EQ(hostKeyFromX11Keycode(3), 0);
}

} // namespace
} // namespace kivrel
