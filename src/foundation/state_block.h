// SPDX-License-Identifier: GPL-3.0-or-later
// Device state blocks: fixed-size records of little-endian bytes.
//
// A record describes its block once, as the list of its fields in block
// order:
//
//   template <class Record, class Io>
//   static constexpr void fields(Record& r, Io& io) {
//       io.u8(r.mode);        // 1 byte
//       io.u16(r.address);    // 2 bytes, low byte first
//       io.bytes(r.palette);  // a byte array as it stands
//   }
//
// Record is the record or the const record. The writer, the reader and the
// size count all visit that one list:
//   saveBlock   writes the fields;
//   loadBlock   reads them. A block read succeeds when the source delivers
//               at least one byte, so a file that ends inside a block still
//               loads it: the bytes it lacks keep the values the record had
//               before the read (the reset values, for the devices whose
//               load resets them first). A read that delivers nothing
//               changes nothing and fails;
//   blockSize   counts the fields at compile time, for the check every
//               record makes: static_assert(blockSize<R>() == R::kBlockSize).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

#include "foundation/bytes.h"
#include "foundation/state_stream.h"

namespace kivrel {

// Counts the bytes of a record's fields.
class BlockSizer {
  public:
    constexpr void u8(uint8_t) { size_ += 1; }
    constexpr void u16(uint16_t) { size_ += 2; }
    constexpr void u32(uint32_t) { size_ += 4; }
    constexpr void bytes(std::span<const uint8_t> v) { size_ += v.size(); }
    constexpr size_t size() const { return size_; }

  private:
    size_t size_ = 0;
};

template <class Record> constexpr size_t blockSize() {
    const Record record{};
    BlockSizer sizer;
    Record::fields(record, sizer);
    return sizer.size();
}

template <class Record> bool saveBlock(StateSink& sink, const Record& record) {
    std::array<uint8_t, Record::kBlockSize> block{};
    ByteWriter writer(block);
    Record::fields(record, writer);
    return writeBlock(sink, block);
}

template <class Record> bool loadBlock(StateSource& source, Record& record) {
    std::array<uint8_t, Record::kBlockSize> block{};
    ByteWriter before(block);
    Record::fields(std::as_const(record), before);
    if (!readBlock(source, block)) return false;
    ByteReader reader(block);
    Record::fields(record, reader);
    return true;
}

} // namespace kivrel
