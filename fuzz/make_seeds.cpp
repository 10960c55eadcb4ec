// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the seed corpora of the fuzz targets: for each target a folder of
// well-formed inputs, so that every run starts from files that reach deep
// into its parser. They are made by the program's own code (the snapshot
// writer, the settings writer, libarchive's archive writer, the disk
// fixtures of the tests) rather than kept in the repository as binaries.
//
// Usage: kivrel_fuzz_seeds OUTPUT_DIR SOUNDS_DIR SETTINGS_FIXTURE
//   OUTPUT_DIR        receives one folder per fuzz target, named as the
//                     target without its "kivrel_fuzz_" prefix
//   SOUNDS_DIR        the disk sound WAV files of resources/sounds
//   SETTINGS_FIXTURE  a settings file of the tests, taken as it stands
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "debugger/gdb_remote.h"
#include "foundation/bytes.h"
#include "frontend/settings_file.h"
#include "frontend/snapshot_file.h"
#include "frontend/trusted_disks.h"
#include "frontend/user_interface.h"
#include "input/keyboard_controller.h"
#include "machine/machine.h"
#include "storage/disk_drives.h"
#include "storage/disk_fixtures.h"

namespace {

using namespace kivrel;
using Bytes = std::vector<uint8_t>;

class SeedWriter {
  public:
    explicit SeedWriter(std::filesystem::path root) : root_(std::move(root)) {}

    void add(const std::string& target, const std::string& name, const Bytes& bytes) {
        const std::filesystem::path folder = root_ / target;
        std::filesystem::create_directories(folder);
        std::ofstream out(folder / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        if (!out) fail("cannot write " + (folder / name).string());
    }
    void add(const std::string& target, const std::string& name, const std::string& text) {
        add(target, name, Bytes(text.begin(), text.end()));
    }

    [[noreturn]] static void fail(const std::string& why) {
        std::fprintf(stderr, "kivrel_fuzz_seeds: %s\n", why.c_str());
        std::exit(1);
    }

  private:
    std::filesystem::path root_;
};

Bytes readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) SeedWriter::fail("cannot read " + path.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// ---------------------------------------------------------------- disks

// A D88 image with a bit of everything the controller reads: two sides'
// records on one cylinder, other sector sizes, a deleted mark, CRC errors,
// read-track gaps, and a cylinder without a track.
Bytes headerImage() {
    test::HeaderImageSpec spec;
    spec.name = "SEED DISK";
    spec.tracks[0] = test::standardTrack(0);
    spec.tracks[1] = test::standardTrack(1, 5, 3);
    std::vector<test::SectorSpec> mixed = test::standardTrack(2, 4);
    mixed[1].head = 1;
    mixed[2].deleted = 0x10;
    mixed[3].status = SectorRecord::kDataCrcError;
    mixed[0].gap4a = 60;
    mixed[0].gap1 = 40;
    mixed[0].gap2 = 22;
    mixed[0].gap3 = 54;
    spec.tracks[2] = mixed;
    spec.tracks[4] = test::standardTrack(4, 26, 0);
    return test::makeHeaderImage(spec).bytes;
}

// The bytes a formatting program writes for one track: 16 sectors of 256
// bytes with their address marks, gaps and CRC requests.
Bytes formattedTrack(uint8_t cylinder) {
    Bytes t;
    auto put = [&t](size_t count, uint8_t value) { t.insert(t.end(), count, value); };
    put(80, 0x4E);
    put(12, 0x00);
    put(3, 0xF6);
    put(1, 0xFC);
    put(50, 0x4E);
    for (uint8_t r = 1; r <= 16; ++r) {
        put(12, 0x00);
        put(3, 0xF5);
        t.insert(t.end(), {0xFE, cylinder, 0x00, r, 0x01, 0xF7});
        put(22, 0x4E);
        put(12, 0x00);
        put(3, 0xF5);
        put(1, 0xFB);
        put(256, 0xE5);
        put(1, 0xF7);
        put(54, 0x4E);
    }
    if (t.size() < 6144) put(6144 - t.size(), 0x4E);
    return t;
}

// ---------------------------------------------------------------- sound

Bytes wave(uint16_t channels, uint32_t rate, uint16_t bits, const Bytes& samples,
           const Bytes& chunkBeforeData) {
    Bytes w(44, 0);
    std::copy_n("RIFF", 4, w.begin());
    std::copy_n("WAVEfmt ", 8, w.begin() + 8);
    putU32(&w[16], 16);
    putU16(&w[20], 1);
    putU16(&w[22], channels);
    putU32(&w[24], rate);
    const uint16_t align = static_cast<uint16_t>(channels * bits / 8);
    putU32(&w[28], rate * align);
    putU16(&w[32], align);
    putU16(&w[34], bits);
    w.resize(36);
    w.insert(w.end(), chunkBeforeData.begin(), chunkBeforeData.end());
    const size_t data = w.size();
    w.resize(data + 8);
    std::copy_n("data", 4, w.begin() + static_cast<std::ptrdiff_t>(data));
    putU32(&w[data + 4], static_cast<uint32_t>(samples.size()));
    w.insert(w.end(), samples.begin(), samples.end());
    if (samples.size() & 1) w.push_back(0);
    putU32(&w[4], static_cast<uint32_t>(w.size() - 8));
    return w;
}

// ---------------------------------------------------------------- machine

// A snapshot of a machine that ran a program: text in the video memory, a
// PSG tone, the keyboard and the ROM switched, and disks named in both
// drives.
Bytes snapshot() {
    MachineConfig config;
    // LD A,0x41 / LD BC,0x1000 / OUT (C),A (CRAM) / LD A,0x0F / OUT (0x1B),A
    // / LD A,8 / OUT (0x51)... : a few ports, then JR $.
    config.systemRom = {0x3E, 0x41, 0x01, 0x00, 0x10, 0xED, 0x79, 0x3E, 0x07, 0xD3, 0x53, 0x3E,
                        0x3C, 0xD3, 0x53, 0x21, 0x00, 0x80, 0x36, 0x5A, 0xFB, 0x18, 0xFE};
    Machine machine(config);
    if (machine.insertDisk(0, test::makeRawImage(80), "/seeds/GAME.1DD", false) !=
            DiskInsert::Inserted ||
        machine.insertDisk(1, headerImage(), "/seeds/DATA.D88", false) != DiskInsert::Inserted)
        SeedWriter::fail("cannot insert the snapshot seed's disks");
    for (int frame = 0; frame < 5; ++frame)
        machine.runFrame();
    Settings settings;
    const std::string fixedDir;
    SilentUserInterface ui;
    const SnapshotFile file(machine, settings, fixedDir, ui, nullptr, nullptr);
    return file.snapshotBytes();
}

Bytes keyboardTraffic() {
    // The keyboard block of a machine after reset, as a snapshot holds it
    // (it follows the memory, processor, system port, CRT controller, video
    // and PSG blocks).
    const Machine machine{MachineConfig{}};
    const Bytes state = machine.saveState();
    if (state.size() != Machine::kStateSize) SeedWriter::fail("cannot save the machine");
    constexpr size_t kKeyboardBlockOffset = 104448 + 30 + 16 + 17 + 50 + 44;
    const auto at = state.begin() + kKeyboardBlockOffset;
    Bytes block(at, at + KeyboardState::kBlockSize);
    // Port reads and writes, key downs and ups, a paste, repeats.
    const Bytes traffic = {0, 0, 1,   0,   3,   0x01, 4, 0x41, 6, 0, 5, 0x41, 7,  0x02, 4,  0x42,
                           8, 4, 'R', 'U', 'N', '\r', 9, 0,    1, 0, 0, 0,    10, 0x20, 11, 0x20};
    block.insert(block.end(), traffic.begin(), traffic.end());
    return block;
}

Bytes videoTraffic() {
    Bytes ops;
    auto write = [&ops](uint8_t low, uint8_t high, uint8_t value) {
        ops.insert(ops.end(), {0x00, low, high, value});
    };
    // Text in CRAM, its attributes, graphics bytes, the palette, the CRT
    // controller's registers, the mode, the border; then a port read and
    // frames. The registers get the values the controller starts with, but
    // for a blinking cursor of four lines at cell 5: a picture of another
    // size, which every frame after it lays out and redraws whole, is left
    // to the mutations, so that not every input grown from the seed pays
    // for one.
    for (uint8_t i = 0; i < 16; ++i)
        write(0x00, i, static_cast<uint8_t>('A' + i));
    for (uint8_t i = 0; i < 8; ++i)
        write(0x08, i, 0x07);
    for (uint8_t i = 0; i < 8; ++i)
        write(0x80, i, 0x55);
    for (uint8_t i = 0; i < 16; ++i)
        write(0x52, i, static_cast<uint8_t>(i * 17));
    const uint8_t crtc[16] = {0x7F, 0x50, 0x60, 0x3A, 0x1F, 0x06, 0x19, 0x1C,
                              0xA0, 0x07, 0x44, 0x07, 0x00, 0x00, 0x00, 0x05};
    for (uint8_t r = 0; r < 16; ++r) {
        write(0x18, 0, r);
        write(0x19, 0, crtc[r]);
    }
    write(0x51, 0, 0x10);
    write(0x1B, 0, 0x04);
    ops.insert(ops.end(), {0x06, 0x51, 0x00, 0x07, 0x07});
    return ops;
}

// A line of text shown on a surface of another layout, with an indicator
// lit, and a screenshot of it: the front-end's side, apart from the port
// traffic, so that few of the inputs grown from the seeds carry the costly
// whole-picture work.
Bytes videoSurfaces() {
    Bytes ops;
    for (uint8_t i = 0; i < 8; ++i)
        ops.insert(ops.end(), {0x00, 0x00, i, static_cast<uint8_t>('A' + i)});
    ops.insert(ops.end(), {0x07, 0x0B, 32, 0x01, 0x0C, 0x21, 0x0D, 0x03, 0x07});
    return ops;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: kivrel_fuzz_seeds OUTPUT_DIR SOUNDS_DIR SETTINGS_FIXTURE\n");
        return 2;
    }
    const std::filesystem::path root = argv[1];
    std::filesystem::remove_all(root);
    SeedWriter seeds(root);

    // Disk images as the drives take them.
    const Bytes d88 = headerImage();
    const Bytes raw70 = test::makeRawImage(70);
    for (const char* target : {"header_image", "build_track_image", "disk_info"}) {
        seeds.add(target, "disk.d88", d88);
        seeds.add(target, "raw70.1dd", raw70);
    }
    // A Kivrel boot disk: the boot header in track 0 sector 1, as
    // kivrel-disk writes it, for a program of 20 sectors at 4000.
    Bytes bootDisk = raw70;
    const Bytes bootHeader = {'K',  'I',  'V', 'R', 'E', 'L', 1,   20,  0x00, 0x40,
                              0x00, 0x40, 0,   0,   0,   0,   'S', 'E', 'E',  'D'};
    std::copy(bootHeader.begin(), bootHeader.end(), bootDisk.begin());
    seeds.add("disk_info", "boot.1dd", bootDisk);
    for (const char* target : {"disk_archive", "archive_file"}) {
        seeds.add(target, "disk.zip", test::makeZip({{"DISK.D88", d88}}));
        seeds.add(target, "raw.zip", test::makeZip({{"GAME.1DD", test::makeRawImage(80)}}));
        seeds.add(target, "disk.lzh",
                  test::makeLzh({{"DISK.D88", d88}, {"README", Bytes(40, 'r')}}));
    }
    // A folder the reader passes over before the disk.
    seeds.add("archive_file", "folder-first.zip",
              test::makeZip({{"GAMES/", {}}, {"GAMES/GAME.1DD", raw70}}));
    // Formatting: raw image, cylinder 2; a header image whose track 0 has
    // room for the 16 sectors.
    Bytes rawFormat = {0x01, 0x02};
    const Bytes track = formattedTrack(2);
    rawFormat.insert(rawFormat.end(), track.begin(), track.end());
    seeds.add("format_track", "raw.bin", rawFormat);
    Bytes headerFormat = {0xE0, 0x21};
    const Bytes track0 = formattedTrack(0);
    headerFormat.insert(headerFormat.end(), track0.begin(), track0.end());
    seeds.add("format_track", "header.bin", headerFormat);

    // Snapshots: a whole one, and one cut inside the floppy block.
    const Bytes state = snapshot();
    seeds.add("snapshot_load", "snapshot.sm7", state);
    seeds.add("snapshot_load", "cut.sm7", Bytes(state.begin(), state.end() - 200));

    // Settings: the written form of settings with history and directories
    // inside another file, and the tests' file of defaults.
    Settings s;
    s.startDir = "/home/user/disks/";
    s.diskA = "/home/user/disks/GAME.1DD";
    s.lastDisk[0] = s.diskA;
    s.lastDisk[1] = "/home/user/disks/DATA.D88";
    s.lastDiskTitle[1] = "DATA DISK";
    s.psgVolume = 7;
    s.cpuSpeed = 8;
    s.joy[1].keyUp = 0x1E;
    seeds.add("settings_parse", "written.ini",
              updateSettingsText("; comment\r\n[Other]\r\nx=1\r\n", s));
    seeds.add("settings_parse", "defaults.ini", readAll(argv[3]));
    seeds.add("trusted_disks", "record.txt",
              trustedDisksText({"/home/user/disks/GAME.1DD", "/home/user/disks/DATA.D88"}));

    // Sound: the program's own disk sounds, and small files of other shapes.
    for (const char* name : {"FDD_SEEK.WAV", "FDD_RW.WAV"})
        seeds.add("wav_reader", name, readAll(std::filesystem::path(argv[2]) / name));
    Bytes ramp(101);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<uint8_t>(i * 2);
    seeds.add("wav_reader", "mono8.wav", wave(1, 22050, 8, ramp, {}));
    const Bytes list = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
    seeds.add("wav_reader", "stereo16.wav", wave(2, 44100, 16, Bytes(64, 0x10), list));

    // Machine traffic.
    seeds.add("keyboard", "traffic.bin", keyboardTraffic());
    seeds.add("video_ports", "traffic.bin", videoTraffic());
    seeds.add("video_ports", "surfaces.bin", videoSurfaces());
    seeds.add("debugger_text", "labels.txt",
              std::string("main:\tequ $4000\nloop: EQU 0x4010\nTABLE 4100\n"
                          "A==0D && [HL]!=0 || ZF\nW[SP]+main-2\n(BC|DE)>>4\n"));
    // A client's session: no-ack mode, registers, memory, a breakpoint, a
    // continue that stops there, a step, a watchpoint and a detach.
    {
        std::string session = "+";
        for (const char* packet : {"qSupported:swbreak+", "QStartNoAckMode", "?", "g", "m0,40",
                                   "Z0,0010,1", "c", "s", "Z2,f000,1", "p0b", "D"})
            session += kivrel::debugger::GdbRemote::frame(packet);
        seeds.add("gdb_remote", "session.txt", session);
    }
    seeds.add("paste_text", "text.txt", std::string("10 PRINT \"ｶﾅ カナ\"\r\nRUN\r\n"));
    seeds.add("paste_text", "tabs.txt", std::string("A\tB\nC~\\\x7f"));
    return 0;
}
