// SPDX-License-Identifier: GPL-3.0-or-later
// Disk images, archives and recording host services that the storage tests
// build for themselves.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "frontend/disk_file_dialog.h"
#include "host/machine_sinks.h"
#include "host/sound_voices.h"
#include "storage/drive_activity.h"

namespace kivrel::test {

// The byte at offset i of sector r (1-16) of track t in the raw images below.
inline uint8_t rawByte(int track, int record, int i) {
    return static_cast<uint8_t>(track * 31 + record * 17 + i);
}
// A raw image of 70 or 80 tracks filled with rawByte.
std::vector<uint8_t> makeRawImage(int tracks);

struct SectorSpec {
    uint8_t cylinder = 0, head = 0, record = 1, sizeCode = 1;
    std::vector<uint8_t> data;
    uint8_t density = 0, deleted = 0, status = 0;
    uint8_t gap4a = 0, gap1 = 0, gap2 = 0, gap3 = 0;
};

struct HeaderImageSpec {
    std::string name;     // up to 16 characters
    uint8_t protect = 0;  // byte 26
    uint8_t media = 0x30; // byte 27
    // Tracks by cylinder; a cylinder not listed has track offset 0.
    std::map<int, std::vector<SectorSpec>> tracks;
    std::optional<uint32_t> diskSize; // default: the real end of the image
};

struct HeaderImage {
    std::vector<uint8_t> bytes;
    std::map<int, uint32_t> trackOffsets;
};
HeaderImage makeHeaderImage(const HeaderImageSpec& spec);
// n sector records of 256 bytes on cylinder c, records 1..n, data from rawByte.
std::vector<SectorSpec> standardTrack(int cylinder, int sectors = 16, uint8_t sizeCode = 1);

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> readFile(const std::string& path);
// FNV-1a of a file's bytes; 0 for a missing file.
uint64_t fileHash(const std::string& path);

// A zip archive (through libarchive's writer) holding the members in order.
std::vector<uint8_t>
makeZip(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& members);
// An lzh archive with stored (-lh0-) members, level-0 headers.
std::vector<uint8_t>
makeLzh(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& members);

class RecordingVoices final : public SoundVoices {
  public:
    bool setVoiceRate(int, uint32_t) override { return true; }
    bool setVoiceVolume(int, int32_t) override { return true; }
    bool playVoice(int voice) override {
        calls.push_back("play " + std::to_string(voice));
        playing[voice] = true;
        return true;
    }
    bool stopVoice(int voice) override {
        calls.push_back("stop " + std::to_string(voice));
        playing[voice] = false;
        return true;
    }
    bool writeVoice(int, const uint8_t*, size_t) override { return true; }
    bool replaceVoice(int, const uint8_t*, size_t) override { return true; }
    void pauseVoices() override {}
    void resumeVoices(uint8_t) override {}
    bool voicePlaying(int voice) const override {
        auto it = playing.find(voice);
        return it != playing.end() && it->second;
    }
    bool voicePresent(int) const override { return true; }
    bool createVoice(int, const VoiceFormat&, const uint8_t*, size_t) override { return true; }
    void releaseVoices() override {}
    void setBeepLooping(bool) override {}
    void renderSamples(int16_t* out, size_t count) override {
        for (size_t i = 0; i < count; ++i)
            out[i] = 0;
    }

    std::vector<std::string> calls;
    std::map<int, bool> playing;
};

// The host's copies of the disks in the two drives, as the machine's disk
// sink: every write the machine offers lands in the copy of its drive,
// within the copy's size as in a file; a failing host refuses them all.
class HostDisks final : public DiskSink {
  public:
    bool writeDisk(int drive, uint64_t offset, std::span<const uint8_t> data) override {
        ++writes;
        if (fail || (drive != 0 && drive != 1)) return false;
        std::vector<uint8_t>& image = images[static_cast<size_t>(drive)];
        if (offset > image.size() || data.size() > image.size() - offset) return false;
        std::copy(data.begin(), data.end(), image.begin() + static_cast<std::ptrdiff_t>(offset));
        return true;
    }
    std::array<std::vector<uint8_t>, 2> images;
    int writes = 0;
    bool fail = false;
};

class RecordingDialog final : public DiskFileDialog {
  public:
    bool chooseDiskFile(const DiskFileRequest& request, DiskFileChoice& choice) override {
        requests.push_back(request);
        if (!answer) return false;
        choice = *answer;
        return true;
    }
    std::vector<DiskFileRequest> requests;
    std::optional<DiskFileChoice> answer;
};

} // namespace kivrel::test
