// Host text to the machine's character set. The machine reads ASCII, the
// half-width katakana of JIS X 0201 as single bytes 0xA1-0xDF, and the
// double-byte characters of Shift-JIS; Linux hosts hand text over in UTF-8.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace kivrel {

// Converts UTF-8 text. Characters without a Shift-JIS form and malformed
// UTF-8 bytes are dropped; the text ends at a U+0000. YEN SIGN and OVERLINE
// become 0x5C and 0x7E, their JIS X 0201 codes.
std::vector<uint8_t> machineTextFromUtf8(std::string_view utf8);

} // namespace kivrel
