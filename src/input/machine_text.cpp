#include "input/machine_text.h"

#include <cerrno>
#include <iconv.h>

namespace kivrel {

namespace {

// One conversion descriptor for the length of a call; never shared.
class ShiftJisEncoder {
  public:
    ShiftJisEncoder() : cd_(iconv_open("CP932", "UTF-8")) {
        if (cd_ == invalid()) cd_ = iconv_open("SHIFT_JIS", "UTF-8");
    }
    ~ShiftJisEncoder() {
        if (cd_ != invalid()) iconv_close(cd_);
    }
    ShiftJisEncoder(const ShiftJisEncoder&) = delete;
    ShiftJisEncoder& operator=(const ShiftJisEncoder&) = delete;

    // Appends the Shift-JIS form of one well-formed UTF-8 character; false
    // when it has none.
    bool append(std::string_view character, std::vector<uint8_t>& out) {
        if (cd_ == invalid()) return false;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char input[4];
        char output[8];
        size_t inLeft = character.size();
        for (size_t i = 0; i < inLeft; ++i)
            input[i] = character[i];
        char* in = input;
        char* outPtr = output;
        size_t outLeft = sizeof output;
        if (iconv(cd_, &in, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) return false;
        for (char* p = output; p < outPtr; ++p)
            out.push_back(static_cast<uint8_t>(*p));
        return outPtr != output;
    }

  private:
    static iconv_t invalid() { return reinterpret_cast<iconv_t>(-1); }
    iconv_t cd_;
};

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

std::vector<uint8_t> machineTextFromUtf8(std::string_view utf8) {
    std::vector<uint8_t> out;
    out.reserve(utf8.size());
    ShiftJisEncoder encoder;
    for (size_t i = 0; i < utf8.size();) {
        uint32_t cp = 0;
        const size_t length = decodeUtf8(utf8, i, cp);
        if (length == 0) {
            ++i; // a malformed byte is dropped
            continue;
        }
        if (cp == 0) break;
        if (cp < 0x80) {
            out.push_back(static_cast<uint8_t>(cp));
        } else if (cp >= 0xFF61 && cp <= 0xFF9F) {
            out.push_back(static_cast<uint8_t>(0xA1 + (cp - 0xFF61)));
        } else if (cp == 0x00A5) {
            out.push_back(0x5C);
        } else if (cp == 0x203E) {
            out.push_back(0x7E);
        } else {
            encoder.append(utf8.substr(i, length), out);
        }
        i += length;
    }
    return out;
}

} // namespace kivrel
