// SPDX-License-Identifier: GPL-3.0-or-later
// The romaji table against the romaji chart, and romaji typing through the
// key mapper and the keyboard controller's ports.
#include <gtest/gtest.h>

#include <sstream>

#include "host/host_key_codes.h"
#include "input/machine_text.h"
#include "input/romaji.h"
#include "support/test_machine.h"

namespace kivrel {
namespace {

// Each line starting with "- " lists KEY=kana items. A trailing + marks an entry whose output ends
// with romaji::kContinue, so the key's last letter starts the next sequence. For example, K K A
// types 0xAF then 0xB6.
const char* const kRomajiChart = R"(
- A=ｱ
- BA=ﾊﾞ, BB=ｯ+, BE=ﾍﾞ, BI=ﾋﾞ, BO=ﾎﾞ, BU=ﾌﾞ, BYA=ﾋﾞｬ, BYE=ﾋﾞｪ, BYI=ﾋﾞｨ, BYO=ﾋﾞｮ, BYU=ﾋﾞｭ
- CC=ｯ+, CHA=ﾁｬ, CHE=ﾁｪ, CHI=ﾁ, CHO=ﾁｮ, CHU=ﾁｭ, CYA=ﾁｬ, CYE=ﾁｪ, CYI=ﾁｨ, CYO=ﾁｮ, CYU=ﾁｭ
- DA=ﾀﾞ, DD=ｯ+, DE=ﾃﾞ, DHA=ﾃﾞｬ, DHE=ﾃﾞｪ, DHI=ﾃﾞｨ, DHO=ﾃﾞｮ, DHU=ﾃﾞｭ, DI=ﾁﾞ, DO=ﾄﾞ, DU=ﾂﾞ, DYA=ﾁﾞｬ, DYE=ﾁﾞｪ, DYI=ﾁﾞｨ, DYO=ﾁﾞｮ, DYU=ﾁﾞｭ
- E=ｴ
- FA=ﾌｧ, FE=ﾌｪ, FF=ｯ+, FI=ﾌｨ, FO=ﾌｫ, FU=ﾌ, FYA=ﾌｬ, FYE=ﾌｪ, FYI=ﾌｨ, FYO=ﾌｮ, FYU=ﾌｭ
- GA=ｶﾞ, GE=ｹﾞ, GG=ｯ+, GI=ｷﾞ, GO=ｺﾞ, GU=ｸﾞ, GWA=ｸﾞｧ, GYA=ｷﾞｬ, GYE=ｷﾞｪ, GYI=ｷﾞｨ, GYO=ｷﾞｮ, GYU=ｷﾞｭ
- HA=ﾊ, HE=ﾍ, HH=ｯ+, HI=ﾋ, HO=ﾎ, HU=ﾌ, HYA=ﾋｬ, HYE=ﾋｪ, HYI=ﾋｨ, HYO=ﾋｮ, HYU=ﾋｭ
- I=ｲ
- JA=ｼﾞｬ, JE=ｼﾞｪ, JI=ｼﾞ, JJ=ｯ+, JO=ｼﾞｮ, JU=ｼﾞｭ, JYA=ｼﾞｬ, JYE=ｼﾞｪ, JYI=ｼﾞｨ, JYO=ｼﾞｮ, JYU=ｼﾞｭ
- KA=ｶ, KE=ｹ, KI=ｷ, KK=ｯ+, KO=ｺ, KU=ｸ, KWA=ｸｧ, KYA=ｷｬ, KYE=ｷｪ, KYI=ｷｨ, KYO=ｷｮ, KYU=ｷｭ
- LA=ｧ, LE=ｪ, LI=ｨ, LL=ｯ+, LO=ｫ, LTU=ｯ, LU=ｩ, LYA=ｬ, LYE=ｪ, LYI=ｨ, LYO=ｮ, LYU=ｭ
- MA=ﾏ, ME=ﾒ, MI=ﾐ, MM=ｯ+, MO=ﾓ, MU=ﾑ, MYA=ﾐｬ, MYE=ﾐｪ, MYI=ﾐｨ, MYO=ﾐｮ, MYU=ﾐｭ
- NA=ﾅ, NB=ﾝ+, NC=ﾝ+, ND=ﾝ+, NE=ﾈ, NF=ﾝ+, NG=ﾝ+, NH=ﾝ+, NI=ﾆ, NJ=ﾝ+, NK=ﾝ+, NL=ﾝ+, NM=ﾝ+, NN=ﾝ, NO=ﾉ, NP=ﾝ+, NQ=ﾝ+, NR=ﾝ+, NS=ﾝ+, NT=ﾝ+, NU=ﾇ, NV=ﾝ+, NW=ﾝ+, NX=ﾝ+, NYA=ﾆｬ, NYE=ﾆｪ, NYI=ﾆｨ, NYO=ﾆｮ, NYU=ﾆｭ, NZ=ﾝ+
- O=ｵ
- PA=ﾊﾟ, PE=ﾍﾟ, PI=ﾋﾟ, PO=ﾎﾟ, PP=ｯ+, PU=ﾌﾟ, PYA=ﾋﾟｬ, PYE=ﾋﾟｪ, PYI=ﾋﾟｨ, PYO=ﾋﾟｮ, PYU=ﾋﾟｭ
- RA=ﾗ, RE=ﾚ, RI=ﾘ, RO=ﾛ, RR=ｯ+, RU=ﾙ, RYA=ﾘｬ, RYE=ﾘｪ, RYI=ﾘｨ, RYO=ﾘｮ, RYU=ﾘｭ
- SA=ｻ, SE=ｾ, SHA=ｼｬ, SHE=ｼｪ, SHI=ｼ, SHO=ｼｮ, SHU=ｼｭ, SI=ｼ, SO=ｿ, SS=ｯ+, SU=ｽ, SYA=ｼｬ, SYE=ｼｪ, SYI=ｼｨ, SYO=ｼｮ, SYU=ｼｭ
- TA=ﾀ, TE=ﾃ, THA=ﾃｬ, THE=ﾃｪ, THI=ﾃｨ, THO=ﾃｮ, THU=ﾃｭ, TI=ﾁ, TO=ﾄ, TSA=ﾂｧ, TSE=ﾂｪ, TSI=ﾂｨ, TSO=ﾂｫ, TSU=ﾂ, TT=ｯ+, TU=ﾂ, TYA=ﾁｬ, TYE=ﾁｪ, TYI=ﾁｨ, TYO=ﾁｮ, TYU=ﾁｭ
- U=ｳ
- VA=ｳﾞｧ, VE=ｳﾞｪ, VI=ｳﾞｨ, VO=ｳﾞｫ, VU=ｳﾞ, VV=ｯ+
- WA=ﾜ, WE=ｳｪ, WI=ｳｨ, WO=ｦ, WU=ｳ, WW=ｯ+
- XA=ｧ, XE=ｪ, XI=ｨ, XO=ｫ, XU=ｩ, XX=ｯ+, XYA=ｬ, XYE=ｪ, XYI=ｨ, XYO=ｮ, XYU=ｭ
- YA=ﾔ, YE=ｲｪ, YI=ｲ, YO=ﾖ, YU=ﾕ, YY=ｯ+
- ZA=ｻﾞ, ZE=ｾﾞ, ZI=ｼﾞ, ZO=ｿﾞ, ZU=ｽﾞ, ZYA=ｼﾞｬ, ZYE=ｼﾞｪ, ZYI=ｼﾞｨ, ZYO=ｼﾞｮ, ZYU=ｼﾞｭ, ZZ=ｯ+
)";

// The chart is parsed into the entries the table should hold, and these are compared with
// romajiTable() in the same order.
TEST(RomajiTable, EveryEntryOfTheChartInOrder) {
    std::vector<RomajiEntry> expected;
    std::istringstream lines(kRomajiChart);
    std::string line;
    while (std::getline(lines, line)) {
        // rfind at position 0 is a prefix test, so the opening empty line of the raw string is
        // skipped.
        if (line.rfind("- ", 0) != 0) continue;
        std::istringstream items(line.substr(2));
        std::string item;
        while (std::getline(items, item, ',')) {
            item.erase(0, item.find_first_not_of(' '));
            const size_t eq = item.find('=');
            RomajiEntry e{};
            // e starts zero-filled, so a short key keeps trailing zeros: "A" becomes {'A', 0, 0}.
            for (size_t i = 0; i < eq; ++i)
                e.key[i] = static_cast<uint8_t>(item[i]);
            std::string kana = item.substr(eq + 1);
            const bool continues = kana.back() == '+';
            if (continues) kana.pop_back();
            // The kana is converted with the same UTF-8 converter used for pasting, so ﾋﾞｬ gives
            // three codes: base, voiced mark and small ya.
            const std::vector<uint8_t> codes = machineTextFromUtf8(kana);
            EXPECT_TRUE(!codes.empty() && codes.size() <= 3) << item;
            for (size_t i = 0; i < codes.size() && i < 3; ++i)
                e.output[i] = codes[i];
            // The marker goes directly after the last code, so "NB=ﾝ+" gives the ﾝ code followed
            // by kContinue.
            if (continues) e.output[codes.size()] = romaji::kContinue;
            expected.push_back(e);
        }
    }
    const auto table = romajiTable();
    // Pinning the parsed count makes a malformed chart line fail here instead of quietly shrinking
    // both sides of the comparison.
    ASSERT_EQ(expected.size(), 252u);
    ASSERT_EQ(table.size(), expected.size());
    for (size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(table[i].key, expected[i].key) << i;
        EXPECT_EQ(table[i].output, expected[i].output) << i;
        // The halving search finds every entry.
        EXPECT_EQ(findRomaji({expected[i].key[0], expected[i].key[1], expected[i].key[2]}),
                  &table[i]);
    }
    // Prefixes of real keys such as "K", "KY" and "LT" must not match, so the search compares
    // whole three-byte keys.
    for (const char* absent : {"K", "N", "KY", "QA", "XYZ", "AA", "ZZZ", "LT"}) {
        std::array<uint8_t, 3> key{};
        for (size_t i = 0; absent[i]; ++i)
            key[i] = static_cast<uint8_t>(absent[i]);
        EXPECT_EQ(findRomaji(key), nullptr) << absent;
    }
}

// Typing with kana lock and romaji input on, each key pressed and released,
// the machine reading every code it is offered.
class RomajiTyping : public ::testing::Test {
  protected:
    RomajiTyping() {
        m->resetMachine();
        m->options.kanaLock = true;
        m->options.romaKana = true;
    }
    // Each key is pressed and released through the key mapper. The machine's reads are then
    // imitated by polling status bit 0 of port 0x1B and reading port 0x1A until no code is ready,
    // so a multi-code result is drained before the next key.
    std::vector<uint8_t> type(const std::vector<const char*>& keys) {
        std::vector<uint8_t> codes;
        for (const char* name : keys) {
            const uint8_t key = *hostKeyFromName(name);
            m->keyMapper.keyDown(key);
            m->keyMapper.keyUp(key);
            while (m->portRead(0x1B) & 0x01)
                codes.push_back(m->portRead(0x1A));
        }
        return codes;
    }
    test::TestMachine m;
};

TEST_F(RomajiTyping, Sequences) {
    struct Case {
        std::vector<const char*> keys;
        std::vector<uint8_t> codes;
    };
    const Case cases[] = {
        {{"K", "A"}, {0xB6}},
        {{"K", "Y", "A"}, {0xB7, 0xAC}},
        {{"K", "K", "A"}, {0xAF, 0xB6}},
        {{"N", "K", "A"}, {0xDD, 0xB6}},
        {{"Q", "A", "B"}, {}},
        {{"K", "1"}, {0x31}},
        {{"G", "A"}, {0xB6, 0xDE}},
        {{"B", "Y", "A"}, {0xCB, 0xDE, 0xAC}},
        {{"N", "N"}, {0xDD}},
        {{"A", "MINUS", "COMMA"}, {0xB1, 0xB0, 0xA4}},
        {{"T", "S", "U", "N", "A", "M", "I"}, {0xC2, 0xC5, 0xD0}},
    };
    // The same machine serves every case. Checking that nothing is pending and no letters remain
    // keeps one case's leftovers from reaching the next.
    for (const Case& c : cases) {
        EXPECT_EQ(type(c.keys), c.codes) << c.keys.front() << " ...";
        EXPECT_FALSE(m->keyboard.romaji.pending());
        EXPECT_TRUE(m->keyboard.romaji.letters().empty());
    }
}

// Letters that cannot begin any entry are dropped. A single valid letter waits until a non-letter
// key such as RETURN discards it and is delivered itself.
TEST_F(RomajiTyping, LettersWaitAndAreDroppedByOtherKeys) {
    EXPECT_TRUE(type({"Q", "A", "B"}).empty());
    EXPECT_TRUE(m->keyboard.romaji.letters().empty()); // three letters that spell nothing
    EXPECT_TRUE(type({"K"}).empty());
    EXPECT_EQ(m->keyboard.romaji.letters().size(), 1u);
    EXPECT_EQ(type({"RETURN"}), std::vector<uint8_t>{0x0D});
    EXPECT_TRUE(m->keyboard.romaji.letters().empty());
}

TEST_F(RomajiTyping, KeysWaitWhileASequenceIsRead) {
    m->keyMapper.keyDown(*hostKeyFromName("K"));
    m->keyMapper.keyDown(*hostKeyFromName("Y"));
    m->keyMapper.keyDown(*hostKeyFromName("A")); // KYA: two codes
    ASSERT_TRUE(m->keyboard.romaji.pending());
    // Port 0x1A is read without the status read first, and it still hands out the first code of
    // the sequence.
    EXPECT_EQ(m->portRead(0x1A), 0xB7);
    m->keyMapper.keyDown(*hostKeyFromName("I")); // ignored: ｬ is still waiting
    EXPECT_EQ(m->portRead(0x1B) & 0x01, 0x01);
    EXPECT_EQ(m->portRead(0x1A), 0xAC);
    EXPECT_EQ(m->portRead(0x1B) & 0x01, 0x00);
    EXPECT_EQ(m->keyboard.heldCount, 3);
    EXPECT_EQ(m->keyboard.heldKeys[2].code, 'A');
}

} // namespace
} // namespace kivrel
