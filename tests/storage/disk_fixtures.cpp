// SPDX-License-Identifier: GPL-3.0-or-later
#include "disk_fixtures.h"

#include <archive.h>
#include <archive_entry.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "foundation/bytes.h"

namespace kivrel::test {

// Each track takes 4096 bytes, 16 sectors of 256, and sector r of track t starts at
// t*4096+(r-1)*256. For example, byte 0 of sector 3 on track 2 sits at 8704 and holds
// rawByte(2,3,0) = 62+51 = 113.
std::vector<uint8_t> makeRawImage(int tracks) {
    std::vector<uint8_t> image(static_cast<size_t>(tracks) * 4096);
    for (int t = 0; t < tracks; ++t)
        for (int r = 1; r <= 16; ++r)
            for (int i = 0; i < 256; ++i)
                image[static_cast<size_t>(t) * 4096 + (r - 1) * 256 + i] = rawByte(t, r, i);
    return image;
}

std::vector<SectorSpec> standardTrack(int cylinder, int sectors, uint8_t sizeCode) {
    std::vector<SectorSpec> track;
    for (int r = 1; r <= sectors; ++r) {
        SectorSpec s;
        s.cylinder = static_cast<uint8_t>(cylinder);
        s.record = static_cast<uint8_t>(r);
        s.sizeCode = sizeCode;
        // The data length is 128 shifted by sizeCode, so the default code 1 gives 256 bytes and
        // code 2 gives 512. The head stays 0 and the other fields keep their defaults.
        s.data.resize(128u << sizeCode);
        for (size_t i = 0; i < s.data.size(); ++i)
            s.data[i] = rawByte(cylinder, r, static_cast<int>(i));
        track.push_back(s);
    }
    return track;
}

// The fixed 688-byte header holds the name in bytes 0-15, then protect and media, then the disk
// size at 28. The offset table starts at 32 with 4 bytes per cylinder, and 32+4*164 = 688, so
// cylinders 0-163 fit. Tracks follow in ascending cylinder order because std::map sorts them. Each
// record is a 16-byte header followed by its data.
HeaderImage makeHeaderImage(const HeaderImageSpec& spec) {
    HeaderImage image;
    image.bytes.assign(688, 0);
    for (size_t i = 0; i < spec.name.size() && i < 16; ++i)
        image.bytes[i] = static_cast<uint8_t>(spec.name[i]);
    image.bytes[26] = spec.protect;
    image.bytes[27] = spec.media;
    for (const auto& [cylinder, sectors] : spec.tracks) {
        // The offset is taken before anything is appended, so it points at the track's first
        // record header. With a standard 16-sector track 0, track 1 starts at 688+16*272 = 5040.
        const uint32_t offset = static_cast<uint32_t>(image.bytes.size());
        image.trackOffsets[cylinder] = offset;
        putU32(image.bytes.data() + 32 + 4 * cylinder, offset);
        for (const SectorSpec& s : sectors) {
            uint8_t h[16] = {};
            h[0] = s.cylinder;
            h[1] = s.head;
            h[2] = s.record;
            h[3] = s.sizeCode;
            // Every record carries the count of records in its track, not its own index.
            putU16(h + 4, static_cast<uint16_t>(sectors.size()));
            h[6] = s.density;
            h[7] = s.deleted;
            h[8] = s.status;
            h[9] = s.gap4a;
            h[10] = s.gap1;
            h[11] = s.gap2;
            h[12] = s.gap3;
            // The length field comes from the actual data size, not from sizeCode, so a record
            // with empty data says 0 whatever its size code.
            putU16(h + 14, static_cast<uint16_t>(s.data.size()));
            image.bytes.insert(image.bytes.end(), h, h + 16);
            image.bytes.insert(image.bytes.end(), s.data.begin(), s.data.end());
        }
    }
    // The size is written last because the image's end is only known once all tracks are appended.
    // spec.diskSize lets a test store a size that differs from that end.
    putU32(image.bytes.data() + 28,
           spec.diskSize ? *spec.diskSize : static_cast<uint32_t>(image.bytes.size()));
    return image;
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // The stream state is checked after the write, so this throws when either the open or the
    // write failed.
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector, the same result as an empty file.
    if (!in) return {};
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint64_t fileHash(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return 0;
    // These are the 64-bit FNV-1a offset basis and prime. Each byte is XORed in first and then
    // multiplied.
    uint64_t h = 0xcbf29ce484222325ull;
    for (std::istreambuf_iterator<char> it(in), end; it != end; ++it) {
        h ^= static_cast<uint8_t>(*it);
        h *= 0x100000001b3ull;
    }
    return h;
}

std::vector<uint8_t>
makeZip(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& members) {
    // Output goes into a fixed 4 MiB buffer, and libarchive reports the bytes it used through
    // used. The buffer is trimmed to that count at the end.
    std::vector<uint8_t> buffer(4u << 20);
    size_t used = 0;
    archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    archive_write_open_memory(a, buffer.data(), buffer.size(), &used);
    for (const auto& [name, data] : members) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, name.c_str());
        // A trailing slash makes the entry a directory; its size is still set from data.
        const bool directory = !name.empty() && name.back() == '/';
        archive_entry_set_filetype(e, directory ? AE_IFDIR : AE_IFREG);
        archive_entry_set_perm(e, 0644);
        archive_entry_set_size(e, static_cast<la_int64_t>(data.size()));
        archive_write_header(a, e);
        if (!data.empty()) archive_write_data(a, data.data(), data.size());
        archive_entry_free(e);
    }
    archive_write_close(a);
    archive_write_free(a);
    buffer.resize(used);
    return buffer;
}

namespace {
uint16_t crc16Arc(const std::vector<uint8_t>& data) {
    uint16_t crc = 0;
    for (uint8_t b : data) {
        crc ^= b;
        for (int i = 0; i < 8; ++i)
            crc = static_cast<uint16_t>(crc & 1 ? (crc >> 1) ^ 0xA001 : crc >> 1);
    }
    return crc;
}
} // namespace

std::vector<uint8_t>
makeLzh(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& members) {
    std::vector<uint8_t> out;
    // Each member is written as a header-size byte, a checksum byte, the header from the method
    // string through the CRC, and then the data stored unchanged. The header is 22 bytes plus the
    // name, so a 5-character name gives 27.
    for (const auto& [name, data] : members) {
        std::vector<uint8_t> h;
        const char method[] = "-lh0-";
        h.insert(h.end(), method, method + 5);
        uint8_t v[4];
        putU32(v, static_cast<uint32_t>(data.size()));
        h.insert(h.end(), v, v + 4); // packed size
        h.insert(h.end(), v, v + 4); // original size
        putU32(v, 0x5A210000);       // DOS time stamp
        h.insert(h.end(), v, v + 4);
        h.push_back(0x20); // attribute
        h.push_back(0x00); // header level 0
        // The name length has to fit in one byte.
        h.push_back(static_cast<uint8_t>(name.size()));
        h.insert(h.end(), name.begin(), name.end());
        putU16(v, crc16Arc(data));
        h.insert(h.end(), v, v + 2);
        uint8_t sum = 0;
        for (uint8_t b : h)
            sum = static_cast<uint8_t>(sum + b);
        // The size byte and the checksum cover only h, not these two leading bytes.
        out.push_back(static_cast<uint8_t>(h.size()));
        out.push_back(sum);
        out.insert(out.end(), h.begin(), h.end());
        out.insert(out.end(), data.begin(), data.end());
    }
    // A zero header size marks the end of the archive.
    out.push_back(0);
    return out;
}

} // namespace kivrel::test
