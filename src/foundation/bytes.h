// SPDX-License-Identifier: GPL-3.0-or-later
// Little-endian field helpers for state blocks and file formats.
// Every byte layout the machine saves is written field by field through
// these helpers, never by copying a C++ object.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

namespace kivrel {

inline uint16_t getU16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t getU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void putU16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void putU32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

// Sequential writer over a fixed-size block. Writing past the end is a
// programming error caught by the block-size checks in the tests; the
// writer never writes outside its span.
class ByteWriter {
  public:
    explicit ByteWriter(std::span<uint8_t> out) : out_(out) {}
    void u8(uint8_t v) { put(&v, 1); }
    void u16(uint16_t v) {
        uint8_t b[2];
        putU16(b, v);
        put(b, 2);
    }
    void u32(uint32_t v) {
        uint8_t b[4];
        putU32(b, v);
        put(b, 4);
    }
    void bytes(std::span<const uint8_t> v) { put(v.data(), v.size()); }
    size_t position() const { return pos_; }

  private:
    void put(const uint8_t* p, size_t n) {
        const size_t room = out_.size() - std::min(pos_, out_.size());
        const size_t count = std::min(n, room);
        std::copy_n(p, count, out_.begin() + static_cast<std::ptrdiff_t>(pos_));
        pos_ += count;
    }
    std::span<uint8_t> out_;
    size_t pos_ = 0;
};

// Sequential reader over a fixed-size block; reads past the end yield 0.
// Each field can also be read into a variable, so that one description of
// a layout serves the reader and the writer (state_block.h).
class ByteReader {
  public:
    explicit ByteReader(std::span<const uint8_t> in) : in_(in) {}
    uint8_t u8() { return pos_ < in_.size() ? in_[pos_++] : 0; }
    uint16_t u16() {
        uint16_t lo = u8();
        return static_cast<uint16_t>(lo | (u8() << 8));
    }
    uint32_t u32() {
        uint32_t lo = u16();
        return lo | (static_cast<uint32_t>(u16()) << 16);
    }
    void u8(uint8_t& v) { v = u8(); }
    void u16(uint16_t& v) { v = u16(); }
    void u32(uint32_t& v) { v = u32(); }
    void bytes(std::span<uint8_t> v) {
        const size_t n = std::min(v.size(), in_.size() - std::min(pos_, in_.size()));
        std::copy_n(in_.begin() + static_cast<std::ptrdiff_t>(pos_), n, v.begin());
        std::fill(v.begin() + static_cast<std::ptrdiff_t>(n), v.end(), uint8_t{0});
        pos_ += n;
    }
    size_t position() const { return pos_; }

  private:
    std::span<const uint8_t> in_;
    size_t pos_ = 0;
};

} // namespace kivrel
