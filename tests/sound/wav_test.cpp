#include <gtest/gtest.h>

#include <cstring>

#include "foundation/bytes.h"
#include "sound/voice_mixer.h"
#include "frontend/wav_file_sink.h"
#include "sound/wav_reader.h"
#include "sound_test_support.h"
#include "support/test_machine.h"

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

TEST(WavReader, MissingEmptyAndDamagedFiles) {
    test::TempDir dir;
    WavSound sound;
    EXPECT_EQ(loadWavFile(dir.file("absent.wav"), sound), WavLoadResult::Missing);
    test::writeFile(dir.file("empty.wav"), {});
    EXPECT_EQ(loadWavFile(dir.file("empty.wav"), sound), WavLoadResult::Damaged);
    const std::vector<uint8_t> notPcm =
        RiffBuilder().chunk("fmt ", pcmFormat(2)).chunk("data", kSamples).riff();
    test::writeFile(dir.file("adpcm.wav"), notPcm);
    EXPECT_EQ(loadWavFile(dir.file("adpcm.wav"), sound), WavLoadResult::Damaged);
    const std::vector<uint8_t> good =
        RiffBuilder().chunk("fmt ", pcmFormat(1, 2, 44100, 16)).chunk("data", {1, 2, 3, 4}).riff();
    test::writeFile(dir.file("good.wav"), good);
    ASSERT_EQ(loadWavFile(dir.file("good.wav"), sound), WavLoadResult::Loaded);
    EXPECT_EQ(sound.format.blockAlign, 4);
    EXPECT_EQ(sound.byteRate, 176400u);
}

TEST(WavFileSink, WritesTheMixAsSixteenBitMonoAt48kHz) {
    test::TempDir dir;
    VoiceMixer mixer;
    const std::vector<uint8_t> half(64, 192);
    mixer.createVoice(6, VoiceFormat{1, 48000, 8, 1}, half.data(), half.size());
    mixer.playVoice(6);
    WavFileSink sink(dir.file("mix.wav"));
    EXPECT_FALSE(sink.renderMilliseconds(16)); // not open yet
    ASSERT_TRUE(sink.openDevice(mixer));
    EXPECT_TRUE(sink.renderMilliseconds(16));
    EXPECT_TRUE(sink.renderMilliseconds(17));
    sink.closeDevice();
    EXPECT_FALSE(sink.failed());
    EXPECT_EQ(sink.samplesWritten(), 768u + 816u);

    const std::vector<uint8_t> file = test::readBinary(dir.file("mix.wav"));
    ASSERT_EQ(file.size(), WavFileSink::kHeaderSize + 2 * (768 + 816));
    EXPECT_EQ(std::memcmp(file.data(), "RIFF", 4), 0);
    EXPECT_EQ(getU32(&file[4]), file.size() - 8);
    WavSound sound;
    ASSERT_TRUE(parseWav(file, sound));
    EXPECT_EQ(sound.format.sampleRate, 48000u);
    EXPECT_EQ(sound.format.bitsPerSample, 16);
    EXPECT_EQ(sound.format.channels, 1);
    EXPECT_EQ(sound.byteRate, 96000u);
    const auto samples = test::readPcm16Wav(dir.file("mix.wav"));
    EXPECT_TRUE(std::all_of(samples.begin(), samples.end(), [](int16_t s) { return s == 16384; }));
}

TEST(WavFileSink, CannotCreateTheFile) {
    test::TempDir dir;
    VoiceMixer mixer;
    WavFileSink sink(dir.file("no/such/folder/mix.wav"));
    EXPECT_FALSE(sink.openDevice(mixer));
    EXPECT_FALSE(sink.isOpen());
}

} // namespace
} // namespace kivrel
