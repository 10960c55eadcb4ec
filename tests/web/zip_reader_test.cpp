// SPDX-License-Identifier: GPL-3.0-or-later
// The browser page's zip reader against zlib's deflate at every level and
// strategy, against archives laid out member by member (stored, deflated,
// directories first, data descriptors, cut short), and against the damage
// a hostile archive carries: every cut of a stream, wrong checksums,
// sizes past the end, members larger than allowed.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "zip_reader.h"

namespace kivrel::web {
namespace {

using Bytes = std::vector<uint8_t>;

// Produces a raw deflate stream, as zip members store it: window bits -15 leave out the zlib
// header and trailer. The buffer is deflateBound plus slack so one Z_FINISH call ends the stream,
// and is then cut to total_out. EXPECT is used because ASSERT cannot return from a function with a
// result.
Bytes deflateRaw(const Bytes& data, int level, int strategy) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy), Z_OK);
    Bytes out(deflateBound(&z, static_cast<uLong>(data.size())) + 16);
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Takes characters of a fixed sentence at index size * 7 modulo its length, so the text is the
// same on every run and compresses well.
Bytes sampleText(size_t size) {
    const std::string words =
        "THE SMC-777 READS ITS DISK TRACK BY TRACK, 16 SECTORS OF 256 BYTES. ";
    Bytes out;
    while (out.size() < size)
        out.push_back(static_cast<uint8_t>(words[out.size() * 7 % words.size()]));
    return out;
}

// A fixed seed gives the same bytes on every run; each byte is the low eight bits of one draw.
// Such data hardly compresses.
Bytes randomBytes(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    Bytes out(size);
    for (uint8_t& b : out)
        b = static_cast<uint8_t>(random());
    return out;
}

// A disk image as they come: mostly empty sectors (0xE5 or 0), some text.
Bytes diskLike() {
    // 286720 bytes of 0xE5, 9000 bytes of text from offset 4096 and zeros from 65536 to 70000:
    // long runs with some variety, and below kLimit.
    Bytes out(286720, 0xE5);
    const Bytes text = sampleText(9000);
    std::copy(text.begin(), text.end(), out.begin() + 4096);
    std::fill(out.begin() + 65536, out.begin() + 70000, 0);
    return out;
}

TEST(Inflate, DecodesZlibOutputAtEveryLevelAndStrategy) {
    // Each input is packed at levels 0, 1, 6 and 9 with each strategy, covering stored blocks
    // (level 0), fixed codes (Z_FIXED), literals only (Z_HUFFMAN_ONLY) and runs (Z_RLE). The limit
    // is the exact size, and consumed must equal the packed size, so no input is left over or read
    // beyond.
    const std::pair<const char*, Bytes> inputs[] = {
        {"empty", {}},
        {"one byte", {0x41}},
        {"text", sampleText(40000)},
        {"random", randomBytes(70000, 1)},
        {"disk", diskLike()},
    };
    const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED};
    for (const auto& [name, data] : inputs)
        for (int level : {0, 1, 6, 9})
            for (int strategy : strategies) {
                SCOPED_TRACE(std::string(name) + " level " + std::to_string(level) + " strategy " +
                             std::to_string(strategy));
                const Bytes packed = deflateRaw(data, level, strategy);
                Bytes out;
                size_t consumed = 0;
                ASSERT_TRUE(inflateRaw(packed, data.size(), out, &consumed));
                EXPECT_EQ(out, data);
                EXPECT_EQ(consumed, packed.size());
            }
}

// The exact size as limit succeeds; one byte less fails and must not leave more than the limit in
// out. Every prefix of the stream, from empty to one byte short, must fail.
TEST(Inflate, RefusesOutputBeyondTheLimitAndEveryCutStream) {
    const Bytes data = sampleText(5000);
    for (int level : {0, 9}) {
        const Bytes packed = deflateRaw(data, level, Z_DEFAULT_STRATEGY);
        Bytes out;
        EXPECT_TRUE(inflateRaw(packed, data.size(), out));
        out.clear();
        EXPECT_FALSE(inflateRaw(packed, data.size() - 1, out));
        EXPECT_LE(out.size(), data.size() - 1);
        for (size_t cut = 0; cut < packed.size(); ++cut) {
            out.clear();
            EXPECT_FALSE(inflateRaw(std::span(packed).first(cut), data.size(), out))
                << "level " << level << " cut at " << cut;
        }
    }
}

// Bits as deflate sends them: fields from their lowest bit on.
struct BitWriter {
    Bytes bytes;
    // Starting at 8 makes the first bit open a new byte. Bits fill each byte from its lowest bit,
    // value bits lowest first: bits(1, 1).bits(2, 2) gives the byte 0x05.
    int used = 8;
    BitWriter& bits(uint32_t value, int count) {
        for (int i = 0; i < count; ++i) {
            if (used == 8) {
                bytes.push_back(0);
                used = 0;
            }
            bytes.back() |= static_cast<uint8_t>(((value >> i) & 1) << used++);
        }
        return *this;
    }
};

// A dynamic block whose code-length code has two codes, 0 for length 0
// and 1 for code 16 (repeat the previous length), and sends code 16 first.
Bytes repeatFirst() {
    BitWriter w;
    w.bits(1, 1).bits(2, 2);                       // last block, dynamic
    // HLIT 0, HDIST 0 and HCLEN 15 mean 257, 1 and 15 + 4 = 19 code lengths.
    w.bits(0, 5).bits(0, 5).bits(15, 4);           // 257 literal codes, 1 distance, 19 lengths
    // Code lengths come in deflate's order 16, 17, 18, 0, and so on, so only codes 16 and 0 get a
    // length, 1 each.
    w.bits(1, 3).bits(0, 3).bits(0, 3).bits(1, 3); // codes 16, 17, 18, 0
    for (int i = 4; i < 19; ++i)
        w.bits(0, 3);
    w.bits(1, 1).bits(0, 2); // code 16, repeat 3 times
    // Padding, so the stream is refused for the repeat and not merely for running out of input.
    w.bits(0, 24);
    return w.bytes;
}

TEST(Inflate, RefusesMalformedBlocks) {
    // {0x07} is bit 1 (final) then 11 (type 3). In the stored cases 0x01 starts a final stored
    // block and the next four bytes are LEN and NLEN little-endian: 5 and 0 disagree, while 5 and
    // 0xFFFA agree but only one byte follows.
    const std::pair<const char*, Bytes> cases[] = {
        // BFINAL 1, BTYPE 3: no such block type.
        {"reserved block type", {0x07}},
        // A stored block whose length and its complement disagree.
        {"stored length check", {0x01, 0x05, 0x00, 0x00, 0x00, 'a', 'b', 'c', 'd', 'e'}},
        // A stored block longer than the input.
        {"stored past the end", {0x01, 0x05, 0x00, 0xFA, 0xFF, 'a'}},
        // Fixed block: length 3 (code 257) at distance 1 with nothing written.
        {"distance before the start", {0x03, 0x02, 0x00}},
        {"repeat without a length", repeatFirst()},
    };
    for (const auto& [name, stream] : cases) {
        Bytes out;
        // A limit of 1 << 20 is far above any output here, so only the malformed block can make a
        // case fail.
        EXPECT_FALSE(inflateRaw(stream, 1 << 20, out)) << name;
    }
}

// ---------------------------------------------------------------- archives

void put16(Bytes& b, uint32_t v) {
    // Zip fields are little-endian, low byte first.
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(Bytes& b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// One member as makeZip lays it out. madeBy goes into the high byte of the central version-made-by
// field (0 MS-DOS, 3 Unix) and external into the external attributes; badCrc flips the lowest bit
// of the recorded CRC.
struct Member {
    std::string name;
    Bytes data;
    uint16_t method = 8; // 0 stored, 8 deflate
    uint16_t flags = 0;  // 1 encrypted, 8 data descriptor
    uint32_t external = 0;
    uint8_t madeBy = 3;
    bool badCrc = false;
};

// The archive with its local headers, data, central directory and end
// record; withDirectory false leaves the last two out.
Bytes makeZip(const std::vector<Member>& members, bool withDirectory = true) {
    // Local headers are 30 bytes plus the name, central entries 46 plus the name, and the end
    // record 22 bytes followed by the 7-byte comment; the tests count back from the end with these
    // sizes. Times, dates and extra fields are zero.
    Bytes zip, directory;
    for (const Member& m : members) {
        const Bytes stored = m.method == 8 ? deflateRaw(m.data, 6, Z_DEFAULT_STRATEGY) : m.data;
        const uint32_t crc = crc32(m.data) ^ (m.badCrc ? 1u : 0u);
        const uint32_t offset = static_cast<uint32_t>(zip.size());
        // With flag bit 3 the local CRC and sizes are written as zero and a descriptor with its
        // own signature follows the data.
        const bool descriptor = m.flags & 8;
        put32(zip, 0x04034B50);
        put16(zip, 20);
        put16(zip, m.flags);
        put16(zip, m.method);
        // Modification time and date, both zero.
        put32(zip, 0);
        put32(zip, descriptor ? 0 : crc);
        put32(zip, descriptor ? 0 : static_cast<uint32_t>(stored.size()));
        put32(zip, descriptor ? 0 : static_cast<uint32_t>(m.data.size()));
        put16(zip, static_cast<uint32_t>(m.name.size()));
        put16(zip, 0);
        zip.insert(zip.end(), m.name.begin(), m.name.end());
        zip.insert(zip.end(), stored.begin(), stored.end());
        if (descriptor) {
            put32(zip, 0x08074B50);
            put32(zip, crc);
            put32(zip, static_cast<uint32_t>(stored.size()));
            put32(zip, static_cast<uint32_t>(m.data.size()));
        }
        put32(directory, 0x02014B50);
        directory.push_back(20);
        directory.push_back(m.madeBy);
        put16(directory, 20);
        put16(directory, m.flags);
        put16(directory, m.method);
        put32(directory, 0);
        put32(directory, crc);
        put32(directory, static_cast<uint32_t>(stored.size()));
        put32(directory, static_cast<uint32_t>(m.data.size()));
        put16(directory, static_cast<uint32_t>(m.name.size()));
        put32(directory, 0); // extra and comment lengths
        put32(directory, 0); // disk, internal attributes
        put32(directory, m.external);
        put32(directory, offset);
        directory.insert(directory.end(), m.name.begin(), m.name.end());
    }
    // Without the directory and end record a reader has only the local headers to walk.
    if (!withDirectory) return zip;
    const uint32_t directoryOffset = static_cast<uint32_t>(zip.size());
    zip.insert(zip.end(), directory.begin(), directory.end());
    put32(zip, 0x06054B50);
    // Number of this disk and of the disk holding the directory.
    put32(zip, 0);
    put16(zip, static_cast<uint32_t>(members.size()));
    put16(zip, static_cast<uint32_t>(members.size()));
    put32(zip, static_cast<uint32_t>(directory.size()));
    put32(zip, directoryOffset);
    put16(zip, 7);
    const char comment[] = "comment";
    zip.insert(zip.end(), comment, comment + 7);
    return zip;
}

// Above the disk image's 286720 bytes, so normal members pass, while a member of kLimit + 1 bytes
// is refused.
constexpr size_t kLimit = 500000;

TEST(ZipReader, TakesTheFirstMemberThatHoldsData) {
    // In every case the disk image is the first member holding data; folders before it, a data
    // descriptor or a missing directory must not change that. Folders are marked by a trailing
    // slash, by the MS-DOS directory attribute 0x10 with madeBy 0, or by the Unix mode 040755 in
    // the upper half of the external attributes.
    const Bytes disk = diskLike();
    const Bytes other = sampleText(100);
    struct Case {
        const char* name;
        std::vector<Member> members;
        bool withDirectory;
    };
    Member dosFolder{"GAMES", {}, 0};
    dosFolder.madeBy = 0;
    dosFolder.external = 0x10;
    Member unixFolder{"disks", {}, 0};
    unixFolder.external = 0040755u << 16;
    Member described{"game.1dd", disk};
    described.flags = 8;
    const Case cases[] = {
        {"deflated", {{"game.1dd", disk}, {"other.txt", other}}, true},
        {"stored", {{"game.1dd", disk, 0}, {"other.txt", other}}, true},
        {"after a folder", {{"disks/", {}, 0}, {"disks/game.1dd", disk}}, true},
        {"after a DOS folder", {dosFolder, {"GAMES/GAME.1DD", disk}}, true},
        {"after a Unix folder", {unixFolder, {"disks/game.1dd", disk}}, true},
        {"data descriptor", {described, {"other.txt", other}}, true},
        {"no directory", {{"game.1dd", disk}}, false},
        {"no directory, after a folder", {{"disks/", {}, 0}, {"disks/game.1dd", disk}}, false},
        {"no directory, data descriptor", {described}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes member;
        ASSERT_EQ(readFirstZipMember(makeZip(c.members, c.withDirectory), kLimit, member),
                  ZipRead::Ok);
        EXPECT_EQ(member, disk);
    }
}

TEST(ZipReader, RefusesWhatItCannotReadAndLeavesTheMemberAlone) {
    const Bytes disk = diskLike();
    Member encrypted{"game.1dd", disk};
    encrypted.flags = 1;
    Member badCrc{"game.1dd", disk};
    badCrc.badCrc = true;
    Member bzip2{"game.1dd", disk, 0};
    // Method 12 goes at offset 8 of the local header and offset 10 of the central entry, found by
    // counting back over the end record, the comment, the entry and the name.
    const Bytes bzip2Zip = [&] {
        Bytes zip = makeZip({bzip2});
        zip[8] = 12; // the local header's method
        const size_t central = zip.size() - 22 - 7 - 46 - bzip2.name.size();
        zip[central + 10] = 12;
        return zip;
    }();
    Bytes wrongOffset = makeZip({{"game.1dd", disk}});
    // The directory's offset of the local header, past the end.
    const size_t central = wrongOffset.size() - 22 - 7 - 46 - 8;
    // Bytes 42-45 of the central entry hold the local header's offset little-endian; a top byte of
    // 0x7F puts it at 0x7F000000 or beyond.
    wrongOffset[central + 45] = 0x7F;

    const std::pair<const char*, std::pair<Bytes, ZipRead>> cases[] = {
        {"a disk image", {disk, ZipRead::NotZip}},
        {"nothing", {{}, ZipRead::NotZip}},
        {"only folders", {makeZip({{"a/", {}, 0}, {"a/b/", {}, 0}}), ZipRead::Empty}},
        {"no members", {makeZip({}), ZipRead::Empty}},
        {"encrypted", {makeZip({encrypted}), ZipRead::Unsupported}},
        {"bzip2", {bzip2Zip, ZipRead::Unsupported}},
        {"wrong CRC", {makeZip({badCrc}), ZipRead::Corrupt}},
        {"local header past the end", {wrongOffset, ZipRead::Corrupt}},
        {"too large", {makeZip({{"big.1dd", Bytes(kLimit + 1, 0xE5)}}), ZipRead::TooLarge}},
        {"too large, stored", {makeZip({{"big.1dd", Bytes(kLimit + 1), 0}}), ZipRead::TooLarge}},
    };
    for (const auto& [name, c] : cases) {
        SCOPED_TRACE(name);
        // Each case starts with {1, 2, 3} in member and must leave it so.
        Bytes member{1, 2, 3};
        EXPECT_EQ(readFirstZipMember(c.first, kLimit, member), c.second);
        EXPECT_EQ(member, (Bytes{1, 2, 3}));
    }
}

// An archive cut anywhere: once its directory is gone it is read from the
// local headers, which give the first member when its data are whole and
// nothing before; never anything read past the end.
TEST(ZipReader, AnArchiveCutAnywhereGivesTheWholeMemberOrNothing) {
    const Bytes data = sampleText(3000);
    for (uint16_t method : {0, 8}) {
        const Bytes zip = makeZip({{"a.1dd", data, method}, {"b.txt", sampleText(50), method}});
        const size_t stored =
            method == 8 ? deflateRaw(data, 6, Z_DEFAULT_STRATEGY).size() : data.size();
        // The 30 header bytes, the 5-byte name a.1dd and the member's data: the shortest cut that
        // keeps all of them. Cuts run from 0 up to the whole archive.
        const size_t firstMemberEnd = 30 + 5 + stored;
        for (size_t cut = 0; cut <= zip.size(); ++cut) {
            const Bytes part(zip.begin(), zip.begin() + static_cast<std::ptrdiff_t>(cut));
            Bytes member;
            const bool read = readFirstZipMember(part, kLimit, member) == ZipRead::Ok;
            EXPECT_EQ(read, cut >= firstMemberEnd) << "method " << method << " cut at " << cut;
            if (read) {
                EXPECT_EQ(member, data) << "method " << method << " cut at " << cut;
            }
        }
    }
}

} // namespace
} // namespace kivrel::web
