// SPDX-License-Identifier: GPL-3.0-or-later
#include "disk_tool.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "disk_image.h"
#include "foundation/bytes.h"
#include "foundation/host_file.h"
#include "image_layout.h"
#include "replacing_file.h"

namespace kivrel::disktool {

namespace {

// ------------------------------------------------------------ arguments

struct OptionSpec {
    std::string name; // with the leading dashes
    bool takesValue = false;
};

struct Arguments {
    std::vector<std::string> positional;
    std::map<std::string, std::string> values;
    std::set<std::string> flags;
    bool has(const std::string& name) const { return flags.count(name) || values.count(name); }
};

bool parseArguments(const std::vector<std::string>& in, const std::vector<OptionSpec>& specs,
                    Arguments& out, std::string& error) {
    bool optionsEnded = false;
    for (size_t i = 1; i < in.size(); ++i) {
        const std::string& arg = in[i];
        if (optionsEnded || arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
            out.positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        const size_t equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        const auto spec = std::find_if(specs.begin(), specs.end(),
                                       [&](const OptionSpec& s) { return s.name == name; });
        if (spec == specs.end()) {
            error = "unknown option " + name + " for " + in[0];
            return false;
        }
        if (!spec->takesValue) {
            if (equals != std::string::npos) {
                error = name + " takes no value";
                return false;
            }
            out.flags.insert(name);
        } else if (equals != std::string::npos) {
            out.values[name] = arg.substr(equals + 1);
        } else if (i + 1 < in.size()) {
            out.values[name] = in[++i];
        } else {
            error = name + " needs a value";
            return false;
        }
    }
    return true;
}

std::optional<int> parseDecimal(const std::string& text, int low, int high) {
    if (text.empty() || text.size() > 6) return {};
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return {};
        value = value * 10 + (c - '0');
    }
    if (value < low || value > high) return {};
    return value;
}

// A 16-bit address in hexadecimal, as the ROM's monitor writes them; a
// leading 0x is allowed.
std::optional<uint16_t> parseAddress(std::string text) {
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text = text.substr(2);
    if (text.empty() || text.size() > 4) return {};
    unsigned value = 0;
    for (const char c : text) {
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            return {};
        value = value * 16 + digit;
    }
    return static_cast<uint16_t>(value);
}

// ------------------------------------------------------------ text

std::string hex(unsigned value, int digits) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text(static_cast<size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i, value >>= 4)
        text[static_cast<size_t>(i)] = kDigits[value & 15];
    return text;
}

// 348848 -> "348,848"
std::string grouped(uint64_t value) {
    const std::string digits = std::to_string(value);
    std::string text;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i != 0 && (digits.size() - i) % 3 == 0) text += ',';
        text += digits[i];
    }
    return text;
}

std::string plural(size_t n, const std::string& one, const std::string& many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// ------------------------------------------------------------ failures

struct Run {
    ToolOutput& output;
    std::chrono::milliseconds lockWait;
    int fail(int status, const std::string& message) {
        output.err = "kivrel-disk: " + message + "\n";
        return status;
    }
    int usage(const std::string& message) {
        return fail(kUsageError, message + " (kivrel-disk --help shows the usage)");
    }
};

// A command that changes an image reads it, changes it in memory and
// writes it whole; the image's lock, held from the read to the write, keeps
// another kivrel-disk from changing it in between (whose change would be
// lost). Another kivrel-disk lets go within moments, so the lock is waited
// for a while; a Kivrel window holds it for as long as the disk is in its
// drive, so after that while the command gives up and says so.
bool lockImage(Run& run, const std::string& path, FileLock& lock, int& status) {
    // Any other failure is left to the reading of the image, which says
    // what is wrong with the file; a file system without locks is used
    // without one.
    if (lock.acquireWithin(path, run.lockWait) || errno != EWOULDBLOCK) return true;
    status = run.fail(kFailure, path + ": the image is in use: another program holds its lock "
                                       "(Kivrel with the disk in a drive, or another kivrel-disk "
                                       "that did not finish); try again once it has let go");
    return false;
}

bool loadImage(Run& run, const std::string& path, DiskImage& image, int& status) {
    std::string error;
    if (image.load(path, error)) return true;
    status = run.fail(kFailure, path + ": " + error);
    return false;
}

// Refuses to change a protected image or a file the user may not write:
// both protect the disk in the emulator too.
bool checkWritable(Run& run, const std::string& path, const DiskImage& image, int& status) {
    if (image.headerProtected()) {
        status = run.fail(kFailure, path + ": the image is write-protected (kivrel-disk protect " +
                                        path + " off lifts its flag)");
        return false;
    }
    if (::access(path.c_str(), W_OK) != 0) {
        status = run.fail(kFailure, path + ": the file is read-only");
        return false;
    }
    return true;
}

bool storeImage(Run& run, const std::string& path, const DiskImage& image, int& status) {
    std::string error;
    if (writeWholeFile(path, image.bytes(), ExistingFile::Replace, error)) return true;
    status = run.fail(kFailure, error);
    return false;
}

// The sectors put and get go through: the next record number on the same
// track, else sector 1 of the next track.
struct SectorWalk {
    DiskImage& image;
    int track;
    int sector;

    std::optional<SectorPlace> current() { return image.findSector(track, sector); }
    void advance() {
        if (image.findSector(track, sector + 1)) {
            ++sector;
        } else {
            ++track;
            sector = 1;
        }
    }
};

std::string missingSector(DiskImage& image, int track, int sector) {
    if (track >= image.trackCount()) return "the image ends before track " + std::to_string(track);
    if (image.track(track).records.empty())
        return "track " + std::to_string(track) + " is unformatted (no sectors)";
    return "track " + std::to_string(track) + " has no sector " + std::to_string(sector);
}

// ------------------------------------------------------------ create

int createCommand(Run& run, const std::vector<std::string>& arguments) {
    Arguments args;
    std::string error;
    if (!parseArguments(arguments,
                        {{"--type", true},
                         {"--blank", false},
                         {"--tracks", true},
                         {"--title", true},
                         {"--protect", false},
                         {"--force", false}},
                        args, error))
        return run.usage(error);
    if (args.positional.size() != 1) return run.usage("create needs one IMAGE");
    const std::string& path = args.positional[0];

    NewImage spec;
    const std::string type = args.values.count("--type") ? args.values["--type"] : "raw70";
    if (type == "raw70")
        spec.kind = ImageKind::Raw70;
    else if (type == "raw80")
        spec.kind = ImageKind::Raw80;
    else if (type == "header")
        spec.kind = ImageKind::Header;
    else
        return run.usage("--type must be raw70, raw80 or header");

    if (spec.kind != ImageKind::Header) {
        if (args.has("--blank"))
            return run.usage("a raw image holds every sector: --blank needs --type header");
        if (args.has("--tracks"))
            return run.usage("raw images have 70 or 80 tracks: --tracks needs --type header");
        if (args.has("--title"))
            return run.usage("raw images have no title: --title needs --type header");
        if (args.has("--protect"))
            return run.usage("raw images have no protect flag: --protect needs --type header");
    } else {
        if (args.has("--tracks")) {
            const auto tracks = parseDecimal(args.values["--tracks"], 1, kMaxHeaderTracks);
            if (!tracks) return run.usage("--tracks must be 1 to 84");
            if (args.has("--blank"))
                return run.usage("--tracks formats tracks: it cannot go with --blank");
            spec.headerTracks = *tracks;
        }
        if (args.has("--blank")) spec.headerTracks = 0;
        if (args.has("--title")) {
            const auto name = machineText(args.values["--title"], false);
            if (!name || name->size() > kHeaderNameMax)
                return run.usage("the title of a header image is at most 16 ASCII characters");
            spec.name = *name;
        }
        spec.protect = args.has("--protect");
    }

    // The new image goes through the drives once, as a check of the layout.
    DiskImage check;
    if (!check.adopt(buildImage(spec), error)) return run.fail(kFailure, "internal: " + error);
    const ExistingFile existing =
        args.has("--force") ? ExistingFile::Replace : ExistingFile::Refuse;
    // An image replaced by --force may be in a Kivrel window's drive.
    FileLock lock;
    int status = kSuccess;
    if (existing == ExistingFile::Replace && ::access(path.c_str(), F_OK) == 0 &&
        !lockImage(run, path, lock, status))
        return status;
    if (!writeWholeFile(path, check.bytes(), existing, error)) {
        if (error == path + " exists already") error += " (--force replaces it)";
        return run.fail(kFailure, error);
    }
    return kSuccess;
}

// ------------------------------------------------------------ info

// A one-line description of a track's sectors, for grouping equal tracks.
std::string trackShape(const TrackView& view) {
    if (view.records.empty()) return "unformatted";
    const std::vector<SectorRecord>& records = view.records;
    std::string text = plural(records.size(), "sector", "sectors");
    const bool sameLength = std::all_of(records.begin(), records.end(), [&](const SectorRecord& r) {
        return r.declaredLength == records[0].declaredLength;
    });
    if (sameLength) {
        text += " of " + std::to_string(records[0].declaredLength) + " bytes";
    } else {
        text += " of ";
        for (size_t i = 0; i < records.size(); ++i) {
            if (i != 0) text += '/';
            text += std::to_string(records[i].declaredLength);
        }
        text += " bytes";
    }
    bool inOrder = true;
    for (size_t i = 0; i < records.size(); ++i)
        inOrder &= records[i].record == i + 1;
    if (inOrder) {
        text += ", records 1-" + std::to_string(records.size());
    } else {
        text += ", records";
        for (const SectorRecord& r : records) {
            text += ' ';
            text += std::to_string(r.record);
        }
    }
    std::string side1, deleted, idCrc, dataCrc;
    for (const SectorRecord& r : records) {
        std::string id(1, ' ');
        id += std::to_string(r.record);
        if (r.head != 0) side1 += id;
        if (r.deleted) deleted += id;
        if (r.status == SectorRecord::kIdCrcError) idCrc += id;
        if (r.status == SectorRecord::kDataCrcError) dataCrc += id;
    }
    if (!side1.empty()) text += "; side 1:" + side1;
    if (!deleted.empty()) text += "; deleted data mark:" + deleted;
    if (!idCrc.empty()) text += "; ID CRC error:" + idCrc;
    if (!dataCrc.empty()) text += "; data CRC error:" + dataCrc;
    return text;
}

// What the drives and the controller make of a header image's track that
// its maker may not have meant.
void trackProblems(const DiskImage& image, const TrackView& view, std::vector<std::string>& out) {
    const std::string name = "track " + std::to_string(view.track);
    const uint32_t start = getU32(image.header().data() + disk::kTrackTableOffset +
                                  4 * static_cast<size_t>(view.track));
    const uint64_t fileSize = image.bytes().size();
    if (start == 0) return;
    if (start < disk::kHeaderSize)
        out.push_back(name + " starts at " + grouped(start) + ", inside the 688-byte header");
    if (start >= fileSize) {
        out.push_back(name + " starts at " + grouped(start) + ", beyond the end of the file (" +
                      grouped(fileSize) + " bytes): it reads as unformatted");
        return;
    }
    if (!view.hasData) {
        out.push_back(name + " ends where it starts (the next track or the disk size comes first): "
                             "it reads as unformatted");
        return;
    }
    if (view.fileLength > disk::kTrackBufferSize)
        out.push_back(name + " is " + grouped(view.fileLength) +
                      " bytes; the drive reads only its first " + grouped(disk::kTrackBufferSize));
    if (view.announcedSectors == 0) {
        out.push_back(name + " holds " + grouped(view.loadedLength) +
                      " bytes but its first record announces no sectors: it reads as unformatted");
        return;
    }
    if (view.records.size() < view.announcedSectors)
        out.push_back(name + ": the first record announces " +
                      std::to_string(view.announcedSectors) + " sectors, but only " +
                      std::to_string(view.records.size()) + " records begin inside its " +
                      grouped(view.loadedLength) + " bytes");
    std::set<int> seen;
    for (const SectorRecord& r : view.records) {
        const std::string record = name + " record " + std::to_string(r.record);
        if (r.dataLength < r.declaredLength)
            out.push_back(record + ": " + std::to_string(r.declaredLength) +
                          " data bytes announced, " + std::to_string(r.dataLength) +
                          " inside the track");
        if (r.sizeCode <= 7 && (128u << r.sizeCode) != r.declaredLength)
            out.push_back(record + ": size code " + std::to_string(r.sizeCode) + " stands for " +
                          std::to_string(128u << r.sizeCode) + " bytes, the record holds " +
                          std::to_string(r.declaredLength));
        if (r.cylinder != view.track)
            out.push_back(record + ": its ID names cylinder " + std::to_string(r.cylinder) +
                          ", so a read of this track does not find it");
        if (r.density != 0)
            out.push_back(record + ": single density, which the controller cannot read");
        if (!seen.insert(r.record * 2 + (r.head & 1)).second)
            out.push_back(record + " appears more than once; the controller finds only the first");
    }
}

void headerProblems(const DiskImage& image, std::vector<std::string>& out) {
    const uint8_t* header = image.header().data();
    const uint32_t diskSize = getU32(header + disk::kDiskSizeOffset);
    if (diskSize != image.bytes().size())
        out.push_back("the disk size field (byte 28) says " + grouped(diskSize) +
                      " bytes, the file has " + grouped(image.bytes().size()));
    int beyond = 0;
    for (int t = disk::kHeaderTracks; t < disk::kTrackTableEntries; ++t)
        beyond += getU32(header + disk::kTrackTableOffset + 4 * static_cast<size_t>(t)) != 0;
    if (beyond != 0)
        out.push_back(
            plural(static_cast<size_t>(beyond), "track table entry", "track table entries") +
            " above 83 name data the drives never read (a double-sided image?)");
}

// The built-in ROM's disk routines (rom/disk.asm) read every track the
// same way: records 1 to 16 by their number, 256 bytes each, then record 1
// of the next track. A boot program lies in those sectors from track 0
// record 2 on, whatever else a track holds.
constexpr int kRomRecords = 16;

// The track and record of the ROM's sector number index, counted from
// track 0 record 1.
std::pair<int, int> romSector(int index) {
    return {index / kRomRecords, index % kRomRecords + 1};
}

// Why the built-in ROM does not load a track as it loads those of the
// images kivrel-disk creates; empty when it does.
std::string romTrackProblem(DiskImage& image, int track) {
    const std::string name = "track " + std::to_string(track);
    if (track >= image.trackCount()) return "the image ends before " + name;
    const TrackView view = image.track(track);
    if (view.records.empty()) return name + " is unformatted (no sectors)";
    std::set<int> numbers;
    bool all256 = true;
    for (const SectorRecord& r : view.records) {
        numbers.insert(r.record);
        all256 &= r.declaredLength == boot::kSectorSize;
    }
    if (view.records.size() != kRomRecords || numbers.size() != kRomRecords ||
        *numbers.begin() != 1 || *numbers.rbegin() != kRomRecords || !all256)
        return name + " has " + trackShape(view) +
               ", but the built-in ROM reads records 1-16 of 256 bytes on every track";
    for (int record = 1; record <= kRomRecords; ++record) {
        const std::string sector = name + " record " + std::to_string(record);
        const auto place = image.findSector(track, record);
        const auto r = std::find_if(view.records.begin(), view.records.end(),
                                    [&](const SectorRecord& x) { return x.record == record; });
        if (!place && r->cylinder != track)
            return sector + ": its ID names cylinder " + std::to_string(r->cylinder) +
                   ", so the ROM's read does not find it";
        if (!place) return sector + ": single density, which the controller cannot read";
        if (place->length < boot::kSectorSize)
            return sector + ": only " + std::to_string(place->length) +
                   " of its 256 data bytes lie inside the track";
        if (r->status == SectorRecord::kIdCrcError || r->status == SectorRecord::kDataCrcError)
            return sector + ": a CRC error, which stops the ROM's read";
    }
    return {};
}

// The sectors the ROM reads for a header announcing count sectors, as text:
// "track 0 sectors 2-16, track 1 sectors 1-5".
std::string romSectorsText(int count) {
    std::string text;
    for (int first = 1; first <= count;) {
        const auto [track, record] = romSector(first);
        const int last = std::min(count, (track + 1) * kRomRecords - 1);
        if (!text.empty()) text += ", ";
        text += "track ";
        text += std::to_string(track);
        text += last > first ? " sectors " : " sector ";
        text += std::to_string(record);
        if (last > first) {
            text += '-';
            text += std::to_string(romSector(last).second);
        }
        first = last + 1;
    }
    return text;
}

void describeBoot(DiskImage& image, std::string& out, std::vector<std::string>& problems) {
    out += "Boot:       ";
    const auto first = image.findSector(0, 1);
    if (!first) {
        out += "no track 0 sector 1\n";
        return;
    }
    uint8_t version = 0;
    const auto header = readBootSector(image.read(*first), version);
    if (!header) {
        out += "not a Kivrel boot disk\n";
        return;
    }
    const std::string problem = bootHeaderProblem(*header, version);
    if (!problem.empty()) {
        out += "Kivrel boot header that the ROM refuses\n";
        problems.push_back("boot header: " + problem);
        return;
    }
    const unsigned end = header->load + boot::kSectorSize * header->count - 1;
    out += "Kivrel boot disk \"" + displayText(header->title) + "\", " +
           plural(header->count, "sector", "sectors") + " loaded at " + hex(header->load, 4) + "-" +
           hex(end, 4) + ", entry " + hex(header->entry, 4) + "\n";
    out += "            the built-in ROM reads them from " + romSectorsText(header->count) + "\n";
    for (int track = 0; track <= romSector(header->count).first; ++track) {
        const std::string problem = romTrackProblem(image, track);
        if (!problem.empty()) {
            problems.push_back("boot program: " + problem);
            return;
        }
    }
}

int infoCommand(Run& run, const std::vector<std::string>& arguments) {
    Arguments args;
    std::string error;
    if (!parseArguments(arguments, {}, args, error)) return run.usage(error);
    if (args.positional.size() != 1) return run.usage("info needs one IMAGE");
    const std::string& path = args.positional[0];
    DiskImage image;
    int status = kSuccess;
    if (!loadImage(run, path, image, status)) return status;
    run.output.out += imageReport(image, path);
    return kSuccess;
}

// ------------------------------------------------------------ boot

std::string fileStem(const std::string& path) {
    std::string name = path.substr(path.find_last_of('/') + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return name;
}

bool readWholeFile(Run& run, const std::string& path, size_t limit, std::vector<uint8_t>& bytes,
                   int& status) {
    HostFile file;
    if (!file.open(path, HostFile::Mode::Read)) {
        status = run.fail(kFailure, path + ": " + openFailureReason(path));
        return false;
    }
    const uint64_t size = file.size();
    if (size > limit) {
        status = run.fail(kFailure, path + " is " + grouped(size) + " bytes, more than the " +
                                        grouped(limit) + " that fit");
        return false;
    }
    bytes.resize(static_cast<size_t>(size));
    if (size != 0 && (!file.seek(0) || file.read(bytes.data(), bytes.size()) != bytes.size())) {
        status = run.fail(kFailure, path + ": cannot read it");
        return false;
    }
    return true;
}

int bootCommand(Run& run, const std::vector<std::string>& arguments) {
    Arguments args;
    std::string error;
    if (!parseArguments(arguments, {{"--load", true}, {"--entry", true}, {"--title", true}}, args,
                        error))
        return run.usage(error);
    if (args.positional.size() != 2) return run.usage("boot needs an IMAGE and a PROGRAM");
    const std::string& path = args.positional[0];
    const std::string& programPath = args.positional[1];

    BootHeader header;
    header.load = boot::kLowestLoad;
    if (args.has("--load")) {
        const auto load = parseAddress(args.values["--load"]);
        if (!load) return run.usage("--load needs a hexadecimal address such as 4000");
        if (*load < boot::kLowestLoad)
            return run.fail(kFailure,
                            "--load " + hex(*load, 4) +
                                " is in the ROM area 0000-3FFF; programs load at 4000 or above");
        header.load = *load;
    }
    header.entry = header.load;
    if (args.has("--entry")) {
        const auto entry = parseAddress(args.values["--entry"]);
        if (!entry) return run.usage("--entry needs a hexadecimal address such as 4000");
        header.entry = *entry;
    }
    const std::string title = args.has("--title") ? args.values["--title"] : fileStem(programPath);
    const auto machineTitle = machineText(title, true);
    if (!machineTitle || machineTitle->size() > boot::kTitleMax)
        return run.usage("the boot title is at most 32 ASCII or half-width katakana characters");
    header.title = *machineTitle;

    int status = kSuccess;
    const size_t room = boot::kProgramLimit - header.load;
    std::vector<uint8_t> program;
    if (!readWholeFile(run, programPath, 1 << 16, program, status)) return status;
    if (program.empty()) return run.fail(kFailure, programPath + " is empty");
    if (program.size() > room)
        return run.fail(kFailure, programPath + " is " + grouped(program.size()) +
                                      " bytes; loaded at " + hex(header.load, 4) +
                                      " it would run past FBFF into the ROM's "
                                      "work area (at most " +
                                      grouped(room) + " bytes fit)");
    header.count =
        static_cast<uint8_t>((program.size() + boot::kSectorSize - 1) / boot::kSectorSize);
    const unsigned end = header.load + boot::kSectorSize * header.count;
    if (header.entry < header.load || header.entry >= end)
        return run.fail(kFailure, "--entry " + hex(header.entry, 4) + " lies outside the program " +
                                      hex(header.load, 4) + "-" + hex(end - 1, 4));

    DiskImage image;
    FileLock lock;
    if (!lockImage(run, path, lock, status) || !loadImage(run, path, image, status) ||
        !checkWritable(run, path, image, status))
        return status;
    // The header and the program go exactly where the built-in ROM reads
    // them, on tracks it reads whole; every sector is found before
    // anything is written.
    for (int track = 0; track <= romSector(header.count).first; ++track) {
        const std::string problem = romTrackProblem(image, track);
        if (!problem.empty())
            return run.fail(kFailure, path + ": the built-in ROM could not boot it: " + problem);
    }
    std::vector<SectorPlace> places;
    for (int i = 0; i <= header.count; ++i) {
        const auto [track, record] = romSector(i);
        places.push_back(*image.findSector(track, record));
    }
    program.resize(static_cast<size_t>(header.count) * boot::kSectorSize, 0);
    bool written = image.write(places[0], bootSector(header));
    for (size_t i = 1; i < places.size(); ++i)
        written = written &&
                  image.write(places[i], std::span(program).subspan((i - 1) * boot::kSectorSize,
                                                                    boot::kSectorSize));
    if (!written) return run.fail(kFailure, path + ": the image could not be changed");
    if (!storeImage(run, path, image, status)) return status;
    return kSuccess;
}

// ------------------------------------------------------------ put and get

bool sectorArguments(Run& run, const Arguments& args, int& track, int& sector, int& status) {
    const auto t = parseDecimal(args.positional[1], 0, disk::kHeaderTracks - 1);
    const auto s = parseDecimal(args.positional[2], 1, 255);
    if (!t) {
        status = run.usage("TRACK must be a number from 0 to 83");
        return false;
    }
    if (!s) {
        status = run.usage("SECTOR must be a number from 1 to 255");
        return false;
    }
    track = *t;
    sector = *s;
    return true;
}

int putCommand(Run& run, const std::vector<std::string>& arguments) {
    Arguments args;
    std::string error;
    if (!parseArguments(arguments, {}, args, error)) return run.usage(error);
    if (args.positional.size() != 4) return run.usage("put needs IMAGE TRACK SECTOR FILE");
    const std::string& path = args.positional[0];
    int status = kSuccess, track = 0, sector = 0;
    if (!sectorArguments(run, args, track, sector, status)) return status;
    DiskImage image;
    FileLock lock;
    if (!lockImage(run, path, lock, status) || !loadImage(run, path, image, status)) return status;
    std::vector<uint8_t> data;
    if (!readWholeFile(run, args.positional[3], image.bytes().size(), data, status)) return status;
    if (data.empty()) return run.fail(kFailure, args.positional[3] + " is empty: nothing to write");
    if (!checkWritable(run, path, image, status)) return status;

    std::vector<SectorPlace> places;
    size_t covered = 0;
    for (SectorWalk walk{image, track, sector}; covered < data.size(); walk.advance()) {
        const auto place = walk.current();
        if (!place)
            return run.fail(kFailure, path + ": " + missingSector(image, walk.track, walk.sector) +
                                          " (" + grouped(data.size() - covered) +
                                          " bytes left to write)");
        places.push_back(*place);
        covered += place->length;
    }
    // The last sector's rest is filled with zeros.
    data.resize(covered, 0);
    size_t offset = 0;
    for (const SectorPlace& place : places) {
        if (!image.write(place, std::span(data).subspan(offset, place.length)))
            return run.fail(kFailure, path + ": the image could not be changed");
        offset += place.length;
    }
    if (!storeImage(run, path, image, status)) return status;
    return kSuccess;
}

int getCommand(Run& run, const std::vector<std::string>& arguments) {
    Arguments args;
    std::string error;
    if (!parseArguments(arguments, {{"--count", true}}, args, error)) return run.usage(error);
    if (args.positional.size() != 4) return run.usage("get needs IMAGE TRACK SECTOR FILE");
    const std::string& path = args.positional[0];
    int status = kSuccess, track = 0, sector = 0;
    if (!sectorArguments(run, args, track, sector, status)) return status;
    int count = 1;
    if (args.has("--count")) {
        const auto n = parseDecimal(args.values["--count"], 1, 84 * 255);
        if (!n) return run.usage("--count must be a number of sectors, 1 or more");
        count = *n;
    }
    DiskImage image;
    if (!loadImage(run, path, image, status)) return status;
    std::vector<uint8_t> data;
    SectorWalk walk{image, track, sector};
    for (int i = 0; i < count; ++i, walk.advance()) {
        const auto place = walk.current();
        if (!place)
            return run.fail(kFailure, path + ": " + missingSector(image, walk.track, walk.sector));
        const std::vector<uint8_t> bytes = image.read(*place);
        data.insert(data.end(), bytes.begin(), bytes.end());
    }
    if (!writeWholeFile(args.positional[3], data, ExistingFile::Replace, error))
        return run.fail(kFailure, error);
    return kSuccess;
}

// ------------------------------------------------------------ protect

int protectCommand(Run& run, const std::vector<std::string>& arguments) {
    Arguments args;
    std::string error;
    if (!parseArguments(arguments, {}, args, error)) return run.usage(error);
    if (args.positional.size() != 2 || (args.positional[1] != "on" && args.positional[1] != "off"))
        return run.usage("protect needs IMAGE and on or off");
    const std::string& path = args.positional[0];
    const bool on = args.positional[1] == "on";
    DiskImage image;
    FileLock lock;
    int status = kSuccess;
    if (!lockImage(run, path, lock, status) || !loadImage(run, path, image, status)) return status;
    if (image.type() != DiskType::Header)
        return run.fail(kFailure, path + ": raw images have no protect flag (make the file "
                                         "read-only, or use the emulator's Protect command)");
    if (image.headerProtected() == on) return kSuccess;
    if (::access(path.c_str(), W_OK) != 0)
        return run.fail(kFailure, path + ": the file is read-only");
    if (!image.setProtect(on)) return run.fail(kFailure, path + ": the image could not be changed");
    if (!storeImage(run, path, image, status)) return status;
    return kSuccess;
}

} // namespace

std::string imageReport(DiskImage& image, const std::string& name) {
    std::string out;
    std::vector<std::string> problems;
    const uint64_t size = image.bytes().size();
    out += "Image:      " + name + "\n";
    if (image.type() == DiskType::Header) {
        out += "Type:       header image (D88 layout), " + grouped(size) + " bytes, media type " +
               hex(image.header()[disk::kMediaTypeOffset], 2) + "\n";
        const std::string title = image.headerName();
        out += "Title:      " + (title.empty() ? std::string("(none)") : displayText(title)) + "\n";
        out += std::string("Protection: ") +
               (image.headerProtected() ? "write-protected (header flag set)" : "none") + "\n";
        headerProblems(image, problems);
    } else {
        out += "Type:       raw image, " + std::to_string(image.trackCount()) + " tracks, " +
               grouped(size) + " bytes\n";
        out += "Title:      (none: raw images have no title)\n";
        out += "Protection: none (raw images have no protect flag)\n";
    }

    // Runs of tracks that look alike share a line.
    out += "Tracks:\n";
    int runStart = 0;
    std::string runShape;
    const auto flush = [&](int endTrack) {
        if (endTrack <= runStart) return;
        std::string range = std::to_string(runStart);
        if (endTrack - 1 > runStart) range += "-" + std::to_string(endTrack - 1);
        range.resize(std::max<size_t>(range.size(), 8), ' ');
        out += "  " + range + runShape + "\n";
    };
    for (int t = 0; t < image.trackCount(); ++t) {
        const TrackView view = image.track(t);
        const std::string shape = trackShape(view);
        if (t == 0 || shape != runShape) {
            flush(t);
            runStart = t;
            runShape = shape;
        }
        if (image.type() == DiskType::Header) trackProblems(image, view, problems);
    }
    flush(image.trackCount());

    describeBoot(image, out, problems);
    if (problems.empty()) {
        out += "Problems:   none\n";
    } else {
        out += "Problems:\n";
        for (const std::string& p : problems)
            out += "  " + p + "\n";
    }
    return out;
}

const char* usageText() {
    return "usage: kivrel-disk COMMAND ARGUMENTS\n"
           "Disk images for Kivrel, the SMC-777 emulator: raw images of 70 or 80 tracks\n"
           "(16 sectors of 256 bytes) and header images in the D88 layout.\n"
           "\n"
           "  create IMAGE [--type raw70|raw80|header] [--blank] [--tracks N]\n"
           "               [--title TEXT] [--protect] [--force]\n"
           "      a new image: raw70 (the default), raw80, or a header image formatted\n"
           "      with N tracks (default 80) of 16 sectors of 256 bytes, or --blank\n"
           "      (unformatted). --title (16 characters) and --protect are for header\n"
           "      images. An existing file is replaced only with --force.\n"
           "  info IMAGE\n"
           "      the type, title, protection, the sectors of every track, the boot\n"
           "      program, and what is wrong with a damaged image.\n"
           "  boot IMAGE PROGRAM [--load ADDR] [--entry ADDR] [--title TEXT]\n"
           "      makes IMAGE a Kivrel boot disk: the boot header in track 0 sector 1,\n"
           "      PROGRAM from sector 2 on, in sectors 1-16 of each track as the built-in\n"
           "      ROM reads them. ADDR is hexadecimal; --load defaults to 4000,\n"
           "      --entry to the load address, --title (32 characters) to the program's\n"
           "      file name. The program must end at FBFF at the latest.\n"
           "  put IMAGE TRACK SECTOR FILE\n"
           "      writes FILE into the sectors from TRACK, SECTOR on (the rest of the\n"
           "      last sector becomes zeros).\n"
           "  get IMAGE TRACK SECTOR FILE [--count N]\n"
           "      copies N sectors (default 1) from TRACK, SECTOR on into FILE.\n"
           "  protect IMAGE on|off\n"
           "      sets or clears the write protection of a header image.\n"
           "\n"
           "Tracks count from 0, sectors from 1; after the last sector of a track\n"
           "comes sector 1 of the next. Sectors are found as the machine finds them.\n"
           "Changed files are written whole and then renamed into place; an image is\n"
           "locked while it changes, and one that Kivrel has in a drive is refused.\n"
           "Exit status: 0 done, 1 failed, 2 wrong command line.\n";
}

int runDiskTool(const std::vector<std::string>& arguments, ToolOutput& output,
                std::chrono::milliseconds lockWait) {
    Run run{output, lockWait};
    if (arguments.empty()) return run.usage("no command given");
    const std::string& command = arguments[0];
    if (command == "--help" || command == "-h" || command == "help" ||
        std::find(arguments.begin(), arguments.end(), "--help") != arguments.end()) {
        output.out = usageText();
        return kSuccess;
    }
    if (command == "create") return createCommand(run, arguments);
    if (command == "info") return infoCommand(run, arguments);
    if (command == "boot") return bootCommand(run, arguments);
    if (command == "put") return putCommand(run, arguments);
    if (command == "get") return getCommand(run, arguments);
    if (command == "protect") return protectCommand(run, arguments);
    return run.usage("unknown command " + command);
}

} // namespace kivrel::disktool
