// SPDX-License-Identifier: GPL-3.0-or-later
#include "input/romaji.h"

#include <string_view>

namespace kivrel {

namespace {

struct RomajiSource {
    std::string_view key;
    // Half-width katakana in UTF-8; a trailing + is the continue mark.
    std::string_view kana;
};

// clang-format off
constexpr RomajiSource kRomajiSource[] = {
    {"A", "ｱ"},
    {"BA", "ﾊﾞ"}, {"BB", "ｯ+"}, {"BE", "ﾍﾞ"}, {"BI", "ﾋﾞ"}, {"BO", "ﾎﾞ"}, {"BU", "ﾌﾞ"},
    {"BYA", "ﾋﾞｬ"}, {"BYE", "ﾋﾞｪ"}, {"BYI", "ﾋﾞｨ"}, {"BYO", "ﾋﾞｮ"}, {"BYU", "ﾋﾞｭ"},
    {"CC", "ｯ+"}, {"CHA", "ﾁｬ"}, {"CHE", "ﾁｪ"}, {"CHI", "ﾁ"}, {"CHO", "ﾁｮ"}, {"CHU", "ﾁｭ"},
    {"CYA", "ﾁｬ"}, {"CYE", "ﾁｪ"}, {"CYI", "ﾁｨ"}, {"CYO", "ﾁｮ"}, {"CYU", "ﾁｭ"},
    {"DA", "ﾀﾞ"}, {"DD", "ｯ+"}, {"DE", "ﾃﾞ"}, {"DHA", "ﾃﾞｬ"}, {"DHE", "ﾃﾞｪ"}, {"DHI", "ﾃﾞｨ"},
    {"DHO", "ﾃﾞｮ"}, {"DHU", "ﾃﾞｭ"}, {"DI", "ﾁﾞ"}, {"DO", "ﾄﾞ"}, {"DU", "ﾂﾞ"}, {"DYA", "ﾁﾞｬ"},
    {"DYE", "ﾁﾞｪ"}, {"DYI", "ﾁﾞｨ"}, {"DYO", "ﾁﾞｮ"}, {"DYU", "ﾁﾞｭ"},
    {"E", "ｴ"},
    {"FA", "ﾌｧ"}, {"FE", "ﾌｪ"}, {"FF", "ｯ+"}, {"FI", "ﾌｨ"}, {"FO", "ﾌｫ"}, {"FU", "ﾌ"},
    {"FYA", "ﾌｬ"}, {"FYE", "ﾌｪ"}, {"FYI", "ﾌｨ"}, {"FYO", "ﾌｮ"}, {"FYU", "ﾌｭ"},
    {"GA", "ｶﾞ"}, {"GE", "ｹﾞ"}, {"GG", "ｯ+"}, {"GI", "ｷﾞ"}, {"GO", "ｺﾞ"}, {"GU", "ｸﾞ"},
    {"GWA", "ｸﾞｧ"}, {"GYA", "ｷﾞｬ"}, {"GYE", "ｷﾞｪ"}, {"GYI", "ｷﾞｨ"}, {"GYO", "ｷﾞｮ"}, {"GYU", "ｷﾞｭ"},
    {"HA", "ﾊ"}, {"HE", "ﾍ"}, {"HH", "ｯ+"}, {"HI", "ﾋ"}, {"HO", "ﾎ"}, {"HU", "ﾌ"}, {"HYA", "ﾋｬ"},
    {"HYE", "ﾋｪ"}, {"HYI", "ﾋｨ"}, {"HYO", "ﾋｮ"}, {"HYU", "ﾋｭ"},
    {"I", "ｲ"},
    {"JA", "ｼﾞｬ"}, {"JE", "ｼﾞｪ"}, {"JI", "ｼﾞ"}, {"JJ", "ｯ+"}, {"JO", "ｼﾞｮ"}, {"JU", "ｼﾞｭ"},
    {"JYA", "ｼﾞｬ"}, {"JYE", "ｼﾞｪ"}, {"JYI", "ｼﾞｨ"}, {"JYO", "ｼﾞｮ"}, {"JYU", "ｼﾞｭ"},
    {"KA", "ｶ"}, {"KE", "ｹ"}, {"KI", "ｷ"}, {"KK", "ｯ+"}, {"KO", "ｺ"}, {"KU", "ｸ"}, {"KWA", "ｸｧ"},
    {"KYA", "ｷｬ"}, {"KYE", "ｷｪ"}, {"KYI", "ｷｨ"}, {"KYO", "ｷｮ"}, {"KYU", "ｷｭ"},
    {"LA", "ｧ"}, {"LE", "ｪ"}, {"LI", "ｨ"}, {"LL", "ｯ+"}, {"LO", "ｫ"}, {"LTU", "ｯ"}, {"LU", "ｩ"},
    {"LYA", "ｬ"}, {"LYE", "ｪ"}, {"LYI", "ｨ"}, {"LYO", "ｮ"}, {"LYU", "ｭ"},
    {"MA", "ﾏ"}, {"ME", "ﾒ"}, {"MI", "ﾐ"}, {"MM", "ｯ+"}, {"MO", "ﾓ"}, {"MU", "ﾑ"}, {"MYA", "ﾐｬ"},
    {"MYE", "ﾐｪ"}, {"MYI", "ﾐｨ"}, {"MYO", "ﾐｮ"}, {"MYU", "ﾐｭ"},
    {"NA", "ﾅ"}, {"NB", "ﾝ+"}, {"NC", "ﾝ+"}, {"ND", "ﾝ+"}, {"NE", "ﾈ"}, {"NF", "ﾝ+"}, {"NG", "ﾝ+"},
    {"NH", "ﾝ+"}, {"NI", "ﾆ"}, {"NJ", "ﾝ+"}, {"NK", "ﾝ+"}, {"NL", "ﾝ+"}, {"NM", "ﾝ+"}, {"NN", "ﾝ"},
    {"NO", "ﾉ"}, {"NP", "ﾝ+"}, {"NQ", "ﾝ+"}, {"NR", "ﾝ+"}, {"NS", "ﾝ+"}, {"NT", "ﾝ+"}, {"NU", "ﾇ"},
    {"NV", "ﾝ+"}, {"NW", "ﾝ+"}, {"NX", "ﾝ+"}, {"NYA", "ﾆｬ"}, {"NYE", "ﾆｪ"}, {"NYI", "ﾆｨ"},
    {"NYO", "ﾆｮ"}, {"NYU", "ﾆｭ"}, {"NZ", "ﾝ+"},
    {"O", "ｵ"},
    {"PA", "ﾊﾟ"}, {"PE", "ﾍﾟ"}, {"PI", "ﾋﾟ"}, {"PO", "ﾎﾟ"}, {"PP", "ｯ+"}, {"PU", "ﾌﾟ"},
    {"PYA", "ﾋﾟｬ"}, {"PYE", "ﾋﾟｪ"}, {"PYI", "ﾋﾟｨ"}, {"PYO", "ﾋﾟｮ"}, {"PYU", "ﾋﾟｭ"},
    {"RA", "ﾗ"}, {"RE", "ﾚ"}, {"RI", "ﾘ"}, {"RO", "ﾛ"}, {"RR", "ｯ+"}, {"RU", "ﾙ"}, {"RYA", "ﾘｬ"},
    {"RYE", "ﾘｪ"}, {"RYI", "ﾘｨ"}, {"RYO", "ﾘｮ"}, {"RYU", "ﾘｭ"},
    {"SA", "ｻ"}, {"SE", "ｾ"}, {"SHA", "ｼｬ"}, {"SHE", "ｼｪ"}, {"SHI", "ｼ"}, {"SHO", "ｼｮ"},
    {"SHU", "ｼｭ"}, {"SI", "ｼ"}, {"SO", "ｿ"}, {"SS", "ｯ+"}, {"SU", "ｽ"}, {"SYA", "ｼｬ"},
    {"SYE", "ｼｪ"}, {"SYI", "ｼｨ"}, {"SYO", "ｼｮ"}, {"SYU", "ｼｭ"},
    {"TA", "ﾀ"}, {"TE", "ﾃ"}, {"THA", "ﾃｬ"}, {"THE", "ﾃｪ"}, {"THI", "ﾃｨ"}, {"THO", "ﾃｮ"},
    {"THU", "ﾃｭ"}, {"TI", "ﾁ"}, {"TO", "ﾄ"}, {"TSA", "ﾂｧ"}, {"TSE", "ﾂｪ"}, {"TSI", "ﾂｨ"},
    {"TSO", "ﾂｫ"}, {"TSU", "ﾂ"}, {"TT", "ｯ+"}, {"TU", "ﾂ"}, {"TYA", "ﾁｬ"}, {"TYE", "ﾁｪ"},
    {"TYI", "ﾁｨ"}, {"TYO", "ﾁｮ"}, {"TYU", "ﾁｭ"},
    {"U", "ｳ"},
    {"VA", "ｳﾞｧ"}, {"VE", "ｳﾞｪ"}, {"VI", "ｳﾞｨ"}, {"VO", "ｳﾞｫ"}, {"VU", "ｳﾞ"}, {"VV", "ｯ+"},
    {"WA", "ﾜ"}, {"WE", "ｳｪ"}, {"WI", "ｳｨ"}, {"WO", "ｦ"}, {"WU", "ｳ"}, {"WW", "ｯ+"},
    {"XA", "ｧ"}, {"XE", "ｪ"}, {"XI", "ｨ"}, {"XO", "ｫ"}, {"XU", "ｩ"}, {"XX", "ｯ+"}, {"XYA", "ｬ"},
    {"XYE", "ｪ"}, {"XYI", "ｨ"}, {"XYO", "ｮ"}, {"XYU", "ｭ"},
    {"YA", "ﾔ"}, {"YE", "ｲｪ"}, {"YI", "ｲ"}, {"YO", "ﾖ"}, {"YU", "ﾕ"}, {"YY", "ｯ+"},
    {"ZA", "ｻﾞ"}, {"ZE", "ｾﾞ"}, {"ZI", "ｼﾞ"}, {"ZO", "ｿﾞ"}, {"ZU", "ｽﾞ"}, {"ZYA", "ｼﾞｬ"},
    {"ZYE", "ｼﾞｪ"}, {"ZYI", "ｼﾞｨ"}, {"ZYO", "ｼﾞｮ"}, {"ZYU", "ｼﾞｭ"}, {"ZZ", "ｯ+"},
};
// clang-format on
static_assert(std::size(kRomajiSource) == romaji::kTableSize);

// U+FF61-U+FF9F (half-width katakana, UTF-8 EF BD A1 - EF BE 9F) are the
// machine's codes 0xA1-0xDF.
constexpr RomajiEntry buildEntry(const RomajiSource& source) {
    RomajiEntry e{};
    for (size_t i = 0; i < source.key.size(); ++i)
        e.key[i] = static_cast<uint8_t>(source.key[i]);
    size_t out = 0;
    const std::string_view s = source.kana;
    for (size_t i = 0; i < s.size();) {
        if (s[i] == '+') {
            e.output[out++] = romaji::kContinue;
            ++i;
            continue;
        }
        const auto b1 = static_cast<uint8_t>(s[i + 1]);
        const auto b2 = static_cast<uint8_t>(s[i + 2]);
        const unsigned codePoint = 0xF000u | ((b1 & 0x3Fu) << 6) | (b2 & 0x3Fu);
        e.output[out++] = static_cast<uint8_t>(0xA1 + (codePoint - 0xFF61u));
        i += 3;
    }
    return e;
}

constexpr std::array<RomajiEntry, romaji::kTableSize> buildTable() {
    std::array<RomajiEntry, romaji::kTableSize> table{};
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = buildEntry(kRomajiSource[i]);
    return table;
}

constexpr std::array<RomajiEntry, romaji::kTableSize> kRomajiTable = buildTable();

constexpr int compareKeys(const std::array<uint8_t, 4>& a, const std::array<uint8_t, 3>& b) {
    for (size_t i = 0; i < 3; ++i)
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    return 0;
}

constexpr bool tableWellFormed() {
    for (size_t i = 0; i < kRomajiTable.size(); ++i) {
        const RomajiEntry& e = kRomajiTable[i];
        // Every output is 1-3 kana codes followed by a mark; a continue
        // follows exactly one code.
        size_t n = 0;
        while (n < 3 && e.output[n] >= 0xA1 && e.output[n] <= 0xDF)
            ++n;
        if (n == 0 || e.output[n] > romaji::kContinue) return false;
        if (e.output[n] == romaji::kContinue && n != 1) return false;
        if (i > 0) {
            const auto& prev = kRomajiTable[i - 1].key;
            if (compareKeys(prev, {e.key[0], e.key[1], e.key[2]}) >= 0) return false;
        }
    }
    return true;
}
static_assert(tableWellFormed());

} // namespace

std::span<const RomajiEntry> romajiTable() {
    return kRomajiTable;
}

const RomajiEntry* findRomaji(const std::array<uint8_t, 3>& key) {
    size_t low = 0, high = kRomajiTable.size();
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        const int c = compareKeys(kRomajiTable[middle].key, key);
        if (c == 0) return &kRomajiTable[middle];
        if (c < 0)
            low = middle + 1;
        else
            high = middle;
    }
    return nullptr;
}

RomajiConverter::Step RomajiConverter::step(uint8_t code, uint8_t& firstCode) {
    if (code >= 'A' && code <= 'Z') {
        // A letter typed while a sequence is still being read (a repeating
        // key) starts over rather than overrun the three letters.
        if (length_ == letters_.size()) length_ = 0;
        letters_[length_++] = code;
        std::array<uint8_t, 3> key{};
        for (size_t i = 0; i < length_; ++i)
            key[i] = letters_[i];
        if (const RomajiEntry* e = findRomaji(key)) {
            entry_ = e;
            position_ = 0;
            pending_ = true;
            firstCode = e->output[0];
            return Step::Code;
        }
        if (length_ == letters_.size()) length_ = 0;
        return Step::NoCode;
    }
    length_ = 0;
    return Step::PassThrough;
}

void RomajiConverter::advance() {
    if (!pending_) return;
    ++position_;
    const uint8_t next = entry_->output[position_];
    if (next == romaji::kEnd) {
        pending_ = false;
        length_ = 0;
    } else if (next == romaji::kContinue) {
        pending_ = false;
        letters_[0] = entry_->key[1];
        length_ = 1;
    }
}

void RomajiConverter::clear() {
    length_ = 0;
    entry_ = nullptr;
    position_ = 0;
    pending_ = false;
}

} // namespace kivrel
