// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstring>

#include "foundation/bytes.h"
#include "sound/wav_reader.h"

namespace kivrel {
namespace {

// Builds RIFF files chunk by chunk.
class RiffBuilder {
  public:
    RiffBuilder& raw(std::initializer_list<uint8_t> bytes) {
        bytes_.insert(bytes_.end(), bytes);
        return *this;
    }
    RiffBuilder& id(const char* text) {
        bytes_.insert(bytes_.end(), text, text + 4);
        return *this;
    }
    RiffBuilder& u16(uint16_t v) {
        uint8_t b[2];
        putU16(b, v);
        bytes_.insert(bytes_.end(), b, b + 2);
        return *this;
    }
    RiffBuilder& u32(uint32_t v) {
        uint8_t b[4];
        putU32(b, v);
        bytes_.insert(bytes_.end(), b, b + 4);
        return *this;
    }
    RiffBuilder& chunk(const char* name, std::vector<uint8_t> body) {
        id(name).u32(static_cast<uint32_t>(body.size()));
        bytes_.insert(bytes_.end(), body.begin(), body.end());
        if (body.size() & 1) bytes_.push_back(0);
        return *this;
    }
    // A RIFF form around everything added so far after the given offset.
    std::vector<uint8_t> riff(const char* form = "WAVE", size_t prefix = 0) const {
        std::vector<uint8_t> out(bytes_.begin(), bytes_.begin() + static_cast<long>(prefix));
        const uint32_t size = static_cast<uint32_t>(bytes_.size() - prefix + 4);
        out.insert(out.end(), {'R', 'I', 'F', 'F'});
        uint8_t b[4];
        putU32(b, size);
        out.insert(out.end(), b, b + 4);
        out.insert(out.end(), form, form + 4);
        out.insert(out.end(), bytes_.begin() + static_cast<long>(prefix), bytes_.end());
        return out;
    }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

  private:
    std::vector<uint8_t> bytes_;
};

std::vector<uint8_t> pcmFormat(uint16_t tag = 1, uint16_t channels = 1, uint32_t rate = 22050,
                               uint16_t bits = 8) {
    RiffBuilder f;
    const uint16_t align = static_cast<uint16_t>(channels * bits / 8);
    f.u16(tag).u16(channels).u32(rate).u32(rate * align).u16(align).u16(bits);
    return f.bytes();
}

const std::vector<uint8_t> kSamples{100, 110, 120, 130, 140};

struct ParseCase {
    const char* name;
    std::vector<uint8_t> file;
    bool ok;
};

void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<ParseCase> parseCases() {
    std::vector<ParseCase> cases;
    cases.push_back({"PlainPcm",
                     RiffBuilder().chunk("fmt ", pcmFormat()).chunk("data", kSamples).riff(),
                     true});
    cases.push_back({"ChunksBeforeTheData",
                     RiffBuilder()
                         .chunk("fmt ", pcmFormat())
                         .chunk("LIST", {1, 2, 3})
                         .chunk("fact", {0, 0, 0, 0})
                         .chunk("data", kSamples)
                         .riff(),
                     true});
    {
        RiffBuilder b;
        b.chunk("JUNK", {9, 9, 9});
        const size_t prefix = b.bytes().size();
        b.chunk("fmt ", pcmFormat()).chunk("data", kSamples);
        cases.push_back({"OtherTopLevelChunkBeforeTheForm", b.riff("WAVE", prefix), true});
    }
    // The chunk after the form type is the format whatever its name: it
    // loads when its bytes begin with tag 1, and fails otherwise.
    cases.push_back({"FirstChunkNotFmtButPcmTag",
                     RiffBuilder().chunk("LIST", pcmFormat()).chunk("data", kSamples).riff(),
                     true});
    cases.push_back({"FirstChunkNotFmt",
                     RiffBuilder()
                         .chunk("LIST", {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7})
                         .chunk("fmt ", pcmFormat())
                         .chunk("data", kSamples)
                         .riff(),
                     false});
    cases.push_back({"NotPcm",
                     RiffBuilder().chunk("fmt ", pcmFormat(3)).chunk("data", kSamples).riff(),
                     false});
    cases.push_back({"OtherForm",
                     RiffBuilder().chunk("fmt ", pcmFormat()).chunk("data", kSamples).riff("AVI "),
                     false});
    cases.push_back(
        {"NoData", RiffBuilder().chunk("fmt ", pcmFormat()).chunk("LIST", {1, 2}).riff(), false});
    cases.push_back({"EndsInsideTheFormat",
                     RiffBuilder().id("fmt ").u32(16).raw({1, 0, 1, 0, 0x22, 0x56}).riff(), false});
    {
        // A 16-byte format chunk with nothing after it: fewer than 18 bytes.
        cases.push_back(
            {"SixteenByteFormatAtTheEnd", RiffBuilder().chunk("fmt ", pcmFormat()).riff(), false});
    }
    {
        std::vector<uint8_t> file =
            RiffBuilder().chunk("fmt ", pcmFormat()).chunk("data", kSamples).riff();
        putU32(file.data() + file.size() - kSamples.size() - 1 - 4,
               1000); // data longer than the file
        cases.push_back({"DataPastTheEndOfTheFile", file, false});
    }
    {
        std::vector<uint8_t> file = RiffBuilder()
                                        .chunk("fmt ", pcmFormat())
                                        .chunk("LIST", {1})
                                        .chunk("data", kSamples)
                                        .riff();
        putU32(file.data() + 36 + 4, 0xFFFFFFF0u); // a chunk size that would wrap 32-bit offsets
        cases.push_back({"HugeChunkSize", file, false});
    }
    cases.push_back({"Empty", {}, false});
    cases.push_back(
        {"RiffHeaderOnly", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}, false});
    return cases;
}

class WavParsing : public testing::TestWithParam<ParseCase> {};

TEST_P(WavParsing, FollowsTheFailureRules) {
    const ParseCase& c = GetParam();
    WavSound sound;
    ASSERT_EQ(parseWav(c.file, sound), c.ok);
    if (c.ok) {
        EXPECT_EQ(sound.data, kSamples);
        EXPECT_EQ(sound.format.channels, 1);
        EXPECT_EQ(sound.format.sampleRate, 22050u);
        EXPECT_EQ(sound.format.bitsPerSample, 8);
        EXPECT_EQ(sound.format.blockAlign, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, WavParsing, testing::ValuesIn(parseCases()),
                         [](const testing::TestParamInfo<ParseCase>& info) {
                             return info.param.name;
                         });

TEST(WavReader, OddChunksArePaddedToEvenLength) {
    const std::vector<uint8_t> file = RiffBuilder()
                                          .chunk("fmt ", pcmFormat())
                                          .chunk("odd ", {1, 2, 3})
                                          .chunk("data", kSamples)
                                          .riff();
    WavSound sound;
    ASSERT_TRUE(parseWav(file, sound));
    EXPECT_EQ(sound.data, kSamples);
}

// A file's bytes as the machine takes them (reading the files is the
// front-end's: tests/frontend, readSoundFile).
TEST(WavReader, OnlyPcmIsTakenWithItsFormatFields) {
    WavSound sound;
    const std::vector<uint8_t> notPcm =
        RiffBuilder().chunk("fmt ", pcmFormat(2)).chunk("data", kSamples).riff();
    EXPECT_FALSE(parseWav(notPcm, sound));
    EXPECT_FALSE(parseWav({}, sound));
    const std::vector<uint8_t> good =
        RiffBuilder().chunk("fmt ", pcmFormat(1, 2, 44100, 16)).chunk("data", {1, 2, 3, 4}).riff();
    ASSERT_TRUE(parseWav(good, sound));
    EXPECT_EQ(sound.format.blockAlign, 4);
    EXPECT_EQ(sound.byteRate, 176400u);
}

} // namespace
} // namespace kivrel
