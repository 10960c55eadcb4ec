// SPDX-License-Identifier: GPL-3.0-or-later
#include "input/machine_text.h"

#include <array>
#include <iterator>

namespace kivrel {

namespace {

// The machine's code for a half-width katakana code point U+FF61-U+FF9F.
constexpr uint8_t kHalfWidthBase = 0xA1;
constexpr uint32_t kFirstHalfWidth = 0xFF61;
constexpr uint8_t kVoicedMark = 0xDE;     // ﾞ
constexpr uint8_t kSemiVoicedMark = 0xDF; // ﾟ

// Full-width katakana U+30A1-U+30FC, each as the half-width katakana the
// machine types for it; empty where it has none. The small ヮヵヶ have no
// small half-width form and are typed full size.
// clang-format off
constexpr std::string_view kKatakana[] = {
    "ｧ", "ｱ", "ｨ", "ｲ", "ｩ", "ｳ", "ｪ", "ｴ", "ｫ", "ｵ",                       // ァ-オ
    "ｶ", "ｶﾞ", "ｷ", "ｷﾞ", "ｸ", "ｸﾞ", "ｹ", "ｹﾞ", "ｺ", "ｺﾞ",                   // カ-ゴ
    "ｻ", "ｻﾞ", "ｼ", "ｼﾞ", "ｽ", "ｽﾞ", "ｾ", "ｾﾞ", "ｿ", "ｿﾞ",                   // サ-ゾ
    "ﾀ", "ﾀﾞ", "ﾁ", "ﾁﾞ", "ｯ", "ﾂ", "ﾂﾞ", "ﾃ", "ﾃﾞ", "ﾄ", "ﾄﾞ",              // タ-ド
    "ﾅ", "ﾆ", "ﾇ", "ﾈ", "ﾉ",                                                // ナ-ノ
    "ﾊ", "ﾊﾞ", "ﾊﾟ", "ﾋ", "ﾋﾞ", "ﾋﾟ", "ﾌ", "ﾌﾞ", "ﾌﾟ", "ﾍ", "ﾍﾞ", "ﾍﾟ",     // ハ-ペ
    "ﾎ", "ﾎﾞ", "ﾎﾟ",                                                        // ホ-ポ
    "ﾏ", "ﾐ", "ﾑ", "ﾒ", "ﾓ",                                                // マ-モ
    "ｬ", "ﾔ", "ｭ", "ﾕ", "ｮ", "ﾖ",                                           // ャ-ヨ
    "ﾗ", "ﾘ", "ﾙ", "ﾚ", "ﾛ",                                                // ラ-ロ
    "ﾜ", "ﾜ", "", "", "ｦ", "ﾝ", "ｳﾞ", "ｶ", "ｹ",                             // ヮ-ヶ
    "ﾜﾞ", "", "", "ｦﾞ", "･", "ｰ",                                           // ヷ-ー
};
// clang-format on
constexpr uint32_t kFirstKatakana = 0x30A1;
constexpr uint32_t kLastKatakana = 0x30FC;
static_assert(std::size(kKatakana) == kLastKatakana - kFirstKatakana + 1);
// Hiragana U+3041-U+3096 lie 0x60 below the katakana of the same sound.
constexpr uint32_t kFirstHiragana = 0x3041;
constexpr uint32_t kLastHiragana = 0x3096;
constexpr uint32_t kHiraganaToKatakana = kFirstKatakana - kFirstHiragana;

struct KanaCodes {
    std::array<uint8_t, 2> codes{}; // unused places are 0
    uint8_t count = 0;
};

// Half-width katakana are U+FF61-U+FF9F, three UTF-8 bytes each.
constexpr std::array<KanaCodes, std::size(kKatakana)> buildKatakana() {
    std::array<KanaCodes, std::size(kKatakana)> table{};
    for (size_t k = 0; k < std::size(kKatakana); ++k) {
        const std::string_view s = kKatakana[k];
        if (s.size() % 3 != 0 || s.size() > 6) throw "a katakana entry is one or two characters";
        for (size_t i = 0; i < s.size(); i += 3) {
            const uint32_t cp = ((static_cast<uint32_t>(s[i]) & 0x0F) << 12) |
                                ((static_cast<uint32_t>(s[i + 1]) & 0x3F) << 6) |
                                (static_cast<uint32_t>(s[i + 2]) & 0x3F);
            if (cp < kFirstHalfWidth || cp > 0xFF9F) throw "not a half-width katakana";
            table[k].codes[table[k].count++] =
                static_cast<uint8_t>(kHalfWidthBase + (cp - kFirstHalfWidth));
        }
    }
    return table;
}
constexpr auto kKatakanaCodes = buildKatakana();

// Single characters with a one-byte form outside the blocks handled by
// range: the Japanese punctuation, the typographic quotes, the other host
// forms of the full-width minus and tilde, and the characters that JIS X 0201
// puts where ASCII has the backslash and the tilde.
struct SingleCode {
    uint32_t codePoint;
    uint8_t code;
};
constexpr SingleCode kSingles[] = {
    {0x00A5, 0x5C},        // ¥ YEN SIGN
    {0x2018, 0x27},        // ‘
    {0x2019, 0x27},        // ’
    {0x201C, 0x22},        // “
    {0x201D, 0x22},        // ”
    {0x203E, 0x7E},        // ‾ OVERLINE
    {0x2212, 0x2D},        // − the full-width minus as some hosts encode it
    {0x3000, 0x20},        // ideographic space
    {0x3001, 0xA4},        // 、 -> ､
    {0x3002, 0xA1},        // 。 -> ｡
    {0x300C, 0xA2},        // 「 -> ｢
    {0x300D, 0xA3},        // 」 -> ｣
    {0x301C, 0x7E},        // 〜 the full-width tilde as some hosts encode it
    {0x3099, kVoicedMark}, // combining voiced mark, as in decomposed が
    {0x309A, kSemiVoicedMark},
    {0x309B, kVoicedMark},     // ゛
    {0x309C, kSemiVoicedMark}, // ゜
    {0xFFE3, 0x7E},            // ￣ full-width macron
    {0xFFE5, 0x5C},            // ￥ full-width yen sign
};

// Characters that show nothing by themselves: dropping them loses nothing
// the user sees.
bool invisible(uint32_t cp) {
    return (cp >= 0x200B && cp <= 0x200F) || (cp >= 0x2060 && cp <= 0x2064) || cp == 0xFEFF ||
           (cp >= 0xFE00 && cp <= 0xFE0F) || (cp >= 0xE0100 && cp <= 0xE01EF) ||
           (cp >= 0x1F3FB && cp <= 0x1F3FF); // skin tones of the emoji before them
}

// Appends the machine's codes for one character; false when it has none.
bool appendCodes(uint32_t cp, std::vector<uint8_t>& out) {
    if (cp < 0x80) {
        out.push_back(static_cast<uint8_t>(cp));
        return true;
    }
    if (cp >= kFirstHalfWidth && cp <= 0xFF9F) {
        out.push_back(static_cast<uint8_t>(kHalfWidthBase + (cp - kFirstHalfWidth)));
        return true;
    }
    if (cp >= 0xFF01 && cp <= 0xFF5E) { // full-width ASCII
        out.push_back(static_cast<uint8_t>(cp - 0xFF01 + 0x21));
        return true;
    }
    if (cp >= kFirstHiragana && cp <= kLastHiragana) cp += kHiraganaToKatakana;
    if (cp >= kFirstKatakana && cp <= kLastKatakana) {
        const KanaCodes& kana = kKatakanaCodes[cp - kFirstKatakana];
        out.insert(out.end(), kana.codes.begin(), kana.codes.begin() + kana.count);
        return kana.count != 0;
    }
    for (const SingleCode& s : kSingles) {
        if (s.codePoint == cp) {
            out.push_back(s.code);
            return true;
        }
    }
    return false;
}

// Length of the well-formed UTF-8 sequence at s[i] and its code point; 0
// when the bytes there are malformed (overlong, surrogate, out of range,
// truncated).
size_t decodeUtf8(std::string_view s, size_t i, uint32_t& codePoint) {
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
    const uint8_t b0 = byte(i);
    size_t length;
    uint32_t minimum;
    if (b0 < 0x80) {
        codePoint = b0;
        return 1;
    } else if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2, minimum = 0x80, codePoint = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3, minimum = 0x800, codePoint = b0 & 0x0F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4, minimum = 0x10000, codePoint = b0 & 0x07;
    } else {
        return 0;
    }
    if (s.size() - i < length) return 0;
    for (size_t k = 1; k < length; ++k) {
        const uint8_t b = byte(i + k);
        if ((b & 0xC0) != 0x80) return 0;
        codePoint = (codePoint << 6) | (b & 0x3F);
    }
    if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return 0;
    return length;
}

} // namespace

std::vector<uint8_t> machineTextFromUtf8(std::string_view utf8, size_t& skipped) {
    std::vector<uint8_t> out;
    out.reserve(utf8.size());
    skipped = 0;
    for (size_t i = 0; i < utf8.size();) {
        uint32_t cp = 0;
        const size_t length = decodeUtf8(utf8, i, cp);
        if (length == 0) {
            // A malformed sequence is one character lost: its first byte and
            // the continuation bytes after it.
            ++skipped;
            ++i;
            while (i < utf8.size() && (static_cast<uint8_t>(utf8[i]) & 0xC0) == 0x80)
                ++i;
            continue;
        }
        if (cp == 0) break;
        if (!appendCodes(cp, out) && !invisible(cp)) ++skipped;
        i += length;
    }
    return out;
}

std::vector<uint8_t> machineTextFromUtf8(std::string_view utf8) {
    size_t skipped = 0;
    return machineTextFromUtf8(utf8, skipped);
}

} // namespace kivrel
