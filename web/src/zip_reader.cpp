// SPDX-License-Identifier: GPL-3.0-or-later
#include "zip_reader.h"

#include <algorithm>
#include <array>

namespace kivrel::web {

namespace {

// ---------------------------------------------------------------- CRC-32

constexpr std::array<uint32_t, 256> makeCrcTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}
constexpr std::array<uint32_t, 256> kCrcTable = makeCrcTable();

// ---------------------------------------------------------------- inflate

constexpr int kMaxBits = 15;
constexpr int kLiteralCodes = 288;
constexpr int kDistanceCodes = 30;

constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                      15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                      67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t kDistanceBase[30] = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                        6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which a dynamic block sends its code-length code lengths.
constexpr uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                          11, 4,  12, 3, 13, 2, 14, 1, 15};

// A canonical Huffman code: how many codes each length has, and the
// symbols in code order.
struct Huffman {
    std::array<uint16_t, kMaxBits + 1> counts{};
    std::array<uint16_t, kLiteralCodes> symbols{};
};

// Builds the code from the symbols' lengths. An over-subscribed set is
// refused; an incomplete one only when it is more than the single code of
// length 1 a stream may use (a block with one distance), unless allowed (the
// fixed distance code). A set without codes is taken: a block of literals
// sends no distance code, and a symbol decoded from it fails.
bool buildHuffman(Huffman& h, const uint8_t* lengths, int n, bool allowIncomplete = false) {
    h.counts.fill(0);
    for (int s = 0; s < n; ++s)
        ++h.counts[lengths[s]];
    if (h.counts[0] == n) return true;
    int left = 1;
    for (int len = 1; len <= kMaxBits; ++len) {
        left <<= 1;
        left -= h.counts[len];
        if (left < 0) return false;
    }
    std::array<uint16_t, kMaxBits + 2> offsets{};
    for (int len = 1; len <= kMaxBits; ++len)
        offsets[len + 1] = static_cast<uint16_t>(offsets[len] + h.counts[len]);
    for (int s = 0; s < n; ++s)
        if (lengths[s] != 0) h.symbols[offsets[lengths[s]]++] = static_cast<uint16_t>(s);
    if (left > 0 && !allowIncomplete) {
        const int used = n - h.counts[0];
        if (!(used == 1 && h.counts[1] == 1)) return false;
    }
    return true;
}

class Inflater {
  public:
    Inflater(std::span<const uint8_t> in, size_t maxSize, std::vector<uint8_t>& out)
        : in_(in), maxSize_(maxSize), out_(out) {}

    bool run() {
        bool last = false;
        while (!last) {
            uint32_t header;
            if (!bits(3, header)) return false;
            last = header & 1;
            switch (header >> 1) {
            case 0:
                if (!stored()) return false;
                break;
            case 1:
                if (!fixed()) return false;
                break;
            case 2:
                if (!dynamic()) return false;
                break;
            default: return false;
            }
        }
        return true;
    }
    size_t consumed() const { return position_; }

  private:
    bool bits(int count, uint32_t& value) {
        while (bitCount_ < count) {
            if (position_ >= in_.size()) return false;
            bitBuffer_ |= static_cast<uint32_t>(in_[position_++]) << bitCount_;
            bitCount_ += 8;
        }
        value = bitBuffer_ & ((1u << count) - 1);
        bitBuffer_ >>= count;
        bitCount_ -= count;
        return true;
    }

    // One symbol, its code read bit by bit from the first bit on.
    bool decode(const Huffman& h, int& symbol) {
        int code = 0, first = 0, index = 0;
        for (int len = 1; len <= kMaxBits; ++len) {
            uint32_t bit;
            if (!bits(1, bit)) return false;
            code |= static_cast<int>(bit);
            const int count = h.counts[len];
            if (code - first < count) {
                symbol = h.symbols[index + code - first];
                return true;
            }
            index += count;
            first = (first + count) << 1;
            code <<= 1;
        }
        return false; // a code the table does not have
    }

    bool put(uint8_t byte) {
        if (out_.size() >= maxSize_) return false;
        out_.push_back(byte);
        return true;
    }

    bool stored() {
        // The rest of the current byte is padding.
        bitBuffer_ = 0;
        bitCount_ = 0;
        if (in_.size() - position_ < 4) return false;
        const unsigned length = in_[position_] | in_[position_ + 1] << 8;
        const unsigned check = in_[position_ + 2] | in_[position_ + 3] << 8;
        position_ += 4;
        if ((length ^ 0xFFFF) != check) return false;
        if (in_.size() - position_ < length) return false;
        if (out_.size() > maxSize_ || maxSize_ - out_.size() < length) return false;
        out_.insert(out_.end(), in_.begin() + static_cast<std::ptrdiff_t>(position_),
                    in_.begin() + static_cast<std::ptrdiff_t>(position_ + length));
        position_ += length;
        return true;
    }

    bool codes(const Huffman& literals, const Huffman& distances) {
        for (;;) {
            int symbol;
            if (!decode(literals, symbol)) return false;
            if (symbol < 256) {
                if (!put(static_cast<uint8_t>(symbol))) return false;
                continue;
            }
            if (symbol == 256) return true;
            symbol -= 257;
            if (symbol >= 29) return false;
            uint32_t extra;
            if (!bits(kLengthExtra[symbol], extra)) return false;
            const size_t length = kLengthBase[symbol] + extra;
            int distanceSymbol;
            if (!decode(distances, distanceSymbol) || distanceSymbol >= kDistanceCodes)
                return false;
            if (!bits(kDistanceExtra[distanceSymbol], extra)) return false;
            const size_t distance = kDistanceBase[distanceSymbol] + extra;
            if (distance > out_.size()) return false;
            if (out_.size() > maxSize_ || maxSize_ - out_.size() < length) return false;
            // Byte by byte: the copy may overlap what it writes.
            size_t from = out_.size() - distance;
            for (size_t i = 0; i < length; ++i)
                out_.push_back(out_[from++]);
        }
    }

    bool fixed() {
        if (!fixedBuilt_) {
            uint8_t lengths[kLiteralCodes];
            std::fill(lengths, lengths + 144, 8);
            std::fill(lengths + 144, lengths + 256, 9);
            std::fill(lengths + 256, lengths + 280, 7);
            std::fill(lengths + 280, lengths + 288, 8);
            buildHuffman(fixedLiterals_, lengths, kLiteralCodes);
            std::fill(lengths, lengths + kDistanceCodes, 5);
            // Thirty of the thirty-two five-bit codes are used.
            buildHuffman(fixedDistances_, lengths, kDistanceCodes, true);
            fixedBuilt_ = true;
        }
        return codes(fixedLiterals_, fixedDistances_);
    }

    bool dynamic() {
        uint32_t literalCount, distanceCount, lengthCount;
        if (!bits(5, literalCount) || !bits(5, distanceCount) || !bits(4, lengthCount))
            return false;
        literalCount += 257;
        distanceCount += 1;
        lengthCount += 4;
        if (literalCount > 286 || distanceCount > kDistanceCodes) return false;

        uint8_t lengths[kLiteralCodes + kDistanceCodes] = {};
        for (uint32_t i = 0; i < lengthCount; ++i) {
            uint32_t length;
            if (!bits(3, length)) return false;
            lengths[kCodeLengthOrder[i]] = static_cast<uint8_t>(length);
        }
        Huffman lengthCode;
        if (!buildHuffman(lengthCode, lengths, 19)) return false;

        const uint32_t total = literalCount + distanceCount;
        uint32_t index = 0;
        std::fill(lengths, lengths + 19, 0);
        while (index < total) {
            int symbol;
            if (!decode(lengthCode, symbol)) return false;
            if (symbol < 16) {
                lengths[index++] = static_cast<uint8_t>(symbol);
                continue;
            }
            uint8_t value = 0;
            uint32_t repeat;
            if (symbol == 16) {
                if (index == 0) return false; // nothing to repeat
                value = lengths[index - 1];
                if (!bits(2, repeat)) return false;
                repeat += 3;
            } else if (symbol == 17) {
                if (!bits(3, repeat)) return false;
                repeat += 3;
            } else {
                if (!bits(7, repeat)) return false;
                repeat += 11;
            }
            if (index + repeat > total) return false;
            while (repeat-- > 0)
                lengths[index++] = value;
        }
        if (lengths[256] == 0) return false; // a block must be able to end
        Huffman literals, distances;
        if (!buildHuffman(literals, lengths, static_cast<int>(literalCount))) return false;
        if (!buildHuffman(distances, lengths + literalCount, static_cast<int>(distanceCount)))
            return false;
        return codes(literals, distances);
    }

    std::span<const uint8_t> in_;
    size_t maxSize_;
    std::vector<uint8_t>& out_;
    size_t position_ = 0;
    uint32_t bitBuffer_ = 0;
    int bitCount_ = 0;
    bool fixedBuilt_ = false;
    Huffman fixedLiterals_;
    Huffman fixedDistances_;
};

// ---------------------------------------------------------------- zip

constexpr uint32_t kLocalHeader = 0x04034B50;
constexpr uint32_t kCentralHeader = 0x02014B50;
constexpr uint32_t kEndOfDirectory = 0x06054B50;
constexpr uint32_t kDataDescriptor = 0x08074B50;
constexpr size_t kLocalHeaderSize = 30;
constexpr size_t kCentralHeaderSize = 46;
constexpr size_t kEndOfDirectorySize = 22;
// Archives of more members than this are not looked through further.
constexpr size_t kMaxMembersScanned = 4096;

uint16_t u16(std::span<const uint8_t> b, size_t at) {
    return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}
uint32_t u32(std::span<const uint8_t> b, size_t at) {
    return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
           static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
bool fits(std::span<const uint8_t> b, size_t at, size_t size) {
    return at <= b.size() && size <= b.size() - at;
}

struct MemberInfo {
    uint16_t flags = 0;
    uint16_t method = 0;
    uint32_t crc = 0;
    uint32_t compressedSize = 0;
    uint32_t size = 0;
};

bool isDirectoryName(std::span<const uint8_t> name) {
    return !name.empty() && (name.back() == '/' || name.back() == '\\');
}

// Reads a member whose data start at dataStart.
ZipRead readMemberData(std::span<const uint8_t> archive, size_t dataStart, const MemberInfo& info,
                       size_t maxSize, std::vector<uint8_t>& member) {
    if (info.flags & 0x0001) return ZipRead::Unsupported; // encrypted
    if (info.size > maxSize) return ZipRead::TooLarge;
    if (!fits(archive, dataStart, info.compressedSize)) return ZipRead::Corrupt;
    const std::span<const uint8_t> data = archive.subspan(dataStart, info.compressedSize);
    std::vector<uint8_t> bytes;
    if (info.method == 0) {
        if (info.compressedSize != info.size) return ZipRead::Corrupt;
        bytes.assign(data.begin(), data.end());
    } else if (info.method == 8) {
        bytes.reserve(info.size);
        if (!inflateRaw(data, maxSize, bytes)) {
            return bytes.size() >= maxSize ? ZipRead::TooLarge : ZipRead::Corrupt;
        }
        if (bytes.size() != info.size) return ZipRead::Corrupt;
    } else {
        return ZipRead::Unsupported;
    }
    if (crc32(bytes) != info.crc) return ZipRead::Corrupt;
    member = std::move(bytes);
    return ZipRead::Ok;
}

// The offset of the end-of-directory record, searched back over the
// longest comment it may carry; npos when there is none.
size_t findEndOfDirectory(std::span<const uint8_t> archive) {
    if (archive.size() < kEndOfDirectorySize) return SIZE_MAX;
    const size_t last = archive.size() - kEndOfDirectorySize;
    const size_t first = last > 0xFFFF ? last - 0xFFFF : 0;
    for (size_t at = last + 1; at-- > first;)
        if (u32(archive, at) == kEndOfDirectory &&
            at + kEndOfDirectorySize + u16(archive, at + 20) <= archive.size())
            return at;
    return SIZE_MAX;
}

ZipRead readFromDirectory(std::span<const uint8_t> archive, size_t end, size_t maxSize,
                          std::vector<uint8_t>& member) {
    const uint16_t thisDisk = u16(archive, end + 4);
    const uint16_t directoryDisk = u16(archive, end + 6);
    const uint16_t entriesHere = u16(archive, end + 8);
    const uint16_t entries = u16(archive, end + 10);
    const size_t directorySize = u32(archive, end + 12);
    const size_t directoryOffset = u32(archive, end + 16);
    if (entries == 0xFFFF || directoryOffset == 0xFFFFFFFFu || directorySize == 0xFFFFFFFFu)
        return ZipRead::Unsupported; // ZIP64
    if (thisDisk != 0 || directoryDisk != 0 || entriesHere != entries)
        return ZipRead::Unsupported; // split over several files
    if (!fits(archive, directoryOffset, directorySize) || directoryOffset + directorySize > end)
        return ZipRead::Corrupt;

    size_t at = directoryOffset;
    const size_t directoryEnd = directoryOffset + directorySize;
    for (size_t i = 0; i < entries && i < kMaxMembersScanned; ++i) {
        if (at > directoryEnd || directoryEnd - at < kCentralHeaderSize ||
            u32(archive, at) != kCentralHeader)
            return ZipRead::Corrupt;
        const uint8_t madeBy = archive[at + 5];
        MemberInfo info;
        info.flags = u16(archive, at + 8);
        info.method = u16(archive, at + 10);
        info.crc = u32(archive, at + 16);
        info.compressedSize = u32(archive, at + 20);
        info.size = u32(archive, at + 24);
        const size_t nameLength = u16(archive, at + 28);
        const size_t extraLength = u16(archive, at + 30);
        const size_t commentLength = u16(archive, at + 32);
        const uint32_t external = u32(archive, at + 38);
        const size_t localOffset = u32(archive, at + 42);
        const size_t entrySize = kCentralHeaderSize + nameLength + extraLength + commentLength;
        if (directoryEnd - at < entrySize) return ZipRead::Corrupt;
        const std::span<const uint8_t> name = archive.subspan(at + kCentralHeaderSize, nameLength);
        at += entrySize;

        // MS-DOS, NTFS and VFAT hosts mark directories in the attribute
        // byte, Unix ones in the file mode.
        const bool dosDirectory =
            (madeBy == 0 || madeBy == 11 || madeBy == 14) && (external & 0x10);
        const bool unixDirectory = madeBy == 3 && ((external >> 16) & 0170000) == 0040000;
        if (isDirectoryName(name) || dosDirectory || unixDirectory) continue;

        if (info.compressedSize == 0xFFFFFFFF || info.size == 0xFFFFFFFF ||
            localOffset == 0xFFFFFFFFu)
            return ZipRead::Unsupported; // ZIP64
        if (!fits(archive, localOffset, kLocalHeaderSize) ||
            u32(archive, localOffset) != kLocalHeader)
            return ZipRead::Corrupt;
        const size_t dataStart = localOffset + kLocalHeaderSize +
                                 size_t{u16(archive, localOffset + 26)} +
                                 u16(archive, localOffset + 28);
        return readMemberData(archive, dataStart, info, maxSize, member);
    }
    return ZipRead::Empty;
}

// An archive without its directory, read from the local headers on.
ZipRead readFromLocalHeaders(std::span<const uint8_t> archive, size_t maxSize,
                             std::vector<uint8_t>& member) {
    size_t at = 0;
    for (size_t i = 0; i < kMaxMembersScanned; ++i) {
        if (!fits(archive, at, 4) || u32(archive, at) != kLocalHeader)
            return i == 0 ? ZipRead::NotZip : ZipRead::Empty;
        if (!fits(archive, at, kLocalHeaderSize)) return ZipRead::Corrupt;
        MemberInfo info;
        info.flags = u16(archive, at + 6);
        info.method = u16(archive, at + 8);
        info.crc = u32(archive, at + 14);
        info.compressedSize = u32(archive, at + 18);
        info.size = u32(archive, at + 22);
        const size_t nameLength = u16(archive, at + 26);
        const size_t extraLength = u16(archive, at + 28);
        const size_t dataStart = at + kLocalHeaderSize + nameLength + extraLength;
        if (!fits(archive, at + kLocalHeaderSize, nameLength + extraLength))
            return ZipRead::Corrupt;
        const std::span<const uint8_t> name = archive.subspan(at + kLocalHeaderSize, nameLength);
        if (info.flags & 0x0001) return ZipRead::Unsupported;
        if (info.compressedSize == 0xFFFFFFFF || info.size == 0xFFFFFFFF)
            return ZipRead::Unsupported; // ZIP64

        if (info.flags & 0x0008) {
            // The sizes and CRC follow the data: only a deflate stream
            // tells where it ends.
            if (info.method != 8) return ZipRead::Unsupported;
            std::vector<uint8_t> bytes;
            size_t consumed = 0;
            if (dataStart > archive.size() ||
                !inflateRaw(archive.subspan(dataStart), maxSize, bytes, &consumed))
                return bytes.size() >= maxSize ? ZipRead::TooLarge : ZipRead::Corrupt;
            size_t descriptor = dataStart + consumed;
            if (fits(archive, descriptor, 4) && u32(archive, descriptor) == kDataDescriptor)
                descriptor += 4;
            if (!fits(archive, descriptor, 12)) return ZipRead::Corrupt;
            if (isDirectoryName(name) && bytes.empty()) {
                at = descriptor + 12;
                continue;
            }
            if (crc32(bytes) != u32(archive, descriptor) ||
                bytes.size() != u32(archive, descriptor + 8))
                return ZipRead::Corrupt;
            member = std::move(bytes);
            return ZipRead::Ok;
        }
        if (isDirectoryName(name)) {
            if (!fits(archive, dataStart, info.compressedSize)) return ZipRead::Corrupt;
            at = dataStart + info.compressedSize;
            continue;
        }
        return readMemberData(archive, dataStart, info, maxSize, member);
    }
    return ZipRead::Empty;
}

} // namespace

uint32_t crc32(std::span<const uint8_t> data, uint32_t crc) {
    crc = ~crc;
    for (const uint8_t byte : data)
        crc = kCrcTable[(crc ^ byte) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

bool inflateRaw(std::span<const uint8_t> in, size_t maxSize, std::vector<uint8_t>& out,
                size_t* consumed) {
    Inflater inflater(in, maxSize, out);
    const bool ok = inflater.run();
    if (consumed) *consumed = inflater.consumed();
    return ok;
}

ZipRead readFirstZipMember(std::span<const uint8_t> archive, size_t maxSize,
                           std::vector<uint8_t>& member) {
    const size_t end = findEndOfDirectory(archive);
    if (end != SIZE_MAX) return readFromDirectory(archive, end, maxSize, member);
    return readFromLocalHeaders(archive, maxSize, member);
}

} // namespace kivrel::web
