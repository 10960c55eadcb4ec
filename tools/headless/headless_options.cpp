// SPDX-License-Identifier: GPL-3.0-or-later
#include "headless_options.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

namespace kivrel::headless {

namespace {

bool parseUnsigned(const char* text, uint64_t maxValue, uint64_t& out) {
    if (!text || !*text) return false;
    char* end = nullptr;
    unsigned long long v = std::strtoull(text, &end, 10);
    if (*end != '\0' || v > maxValue || text[0] == '-') return false;
    out = v;
    return true;
}

std::string lowerExtension(const std::string& path) {
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string ext = path.substr(dot);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

} // namespace

bool screenshotIsPng(const std::string& path) {
    return lowerExtension(path) == ".png";
}

const char* usageText() {
    return "usage: kivrel-headless [options] [DISK_A] [DISK_B] [SNAPSHOT.sm7]\n"
           "  --rom FILE        system ROM (default: smcrom.dat beside the program, else\n"
           "                    Kivrel's built-in ROM)\n"
           "  --kanji FILE      kanji ROM (default: kanjirom.dat beside the program)\n"
           "  --frames N        frames to run (default 60)\n"
           "  --speed MHZ       4, 5, 6, 8, 10, 12, or 0 for NoWait (default 4)\n"
           "  --cpu MODEL       the processor model: default, or exact (the NMOS chip's\n"
           "                    undocumented flags, MEMPTR and timings); default: the\n"
           "                    settings' ExactCPU\n"
           "  --seed N          seed of the processor's R register and random numbers\n"
           "                    (default 0); the same arguments give the same files\n"
           "  --dump-ram FILE   write the 64 KB of RAM after the run\n"
           "  --screenshot FILE save the picture after the run: FILE.bmp as the screenshot\n"
           "                    command writes it, or FILE.png\n"
           "  --real-size       screenshot at half width and height (one dot per dot)\n"
           "  --no-border       screenshot of the picture without the border\n"
           "  --depth BITS      picture surface: 8, 16, 24 or 32 bits per pixel (default 32)\n"
           "  --wav FILE        write the sound of the run as a WAV file\n"
           "  --dir DIR         program directory: ROM files, Kivrel.ini (read at start,\n"
           "                    written at exit) and the files written by a fixed name\n"
           "  --load-state FILE load a snapshot before the first frame\n"
           "  --save-state FILE save a snapshot after the last frame\n"
           "  --help            print this text\n";
}

std::string fullUsageText() {
    return std::string(usageText()) + inputUsageText() + debugUsageText() + keyNamesText();
}

bool parseOptions(int argc, char** argv, Options& o, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        auto value = [&](const char* name) -> const char* {
            if (i + 1 >= argc) {
                error = std::string(name) + " needs a value";
                return nullptr;
            }
            return argv[++i];
        };
        if (std::strcmp(arg, "--rom") == 0) {
            const char* v = value(arg);
            if (!v) return false;
            o.romPath = v;
        } else if (std::strcmp(arg, "--kanji") == 0) {
            const char* v = value(arg);
            if (!v) return false;
            o.kanjiPath = v;
        } else if (std::strcmp(arg, "--frames") == 0) {
            const char* v = value(arg);
            uint64_t n;
            if (!v || !parseUnsigned(v, 100'000'000, n)) {
                if (error.empty()) error = "--frames needs a number";
                return false;
            }
            o.frames = static_cast<uint32_t>(n);
        } else if (std::strcmp(arg, "--speed") == 0) {
            const char* v = value(arg);
            uint64_t n;
            if (!v || !parseUnsigned(v, 12, n) ||
                !(n == 0 || n == 4 || n == 5 || n == 6 || n == 8 || n == 10 || n == 12)) {
                if (error.empty()) error = "--speed must be 4, 5, 6, 8, 10, 12 or 0";
                return false;
            }
            o.speed = static_cast<int>(n);
        } else if (std::strcmp(arg, "--cpu") == 0) {
            const char* v = value(arg);
            if (v && std::strcmp(v, "exact") == 0) {
                o.exactCpu = true;
            } else if (v && std::strcmp(v, "default") == 0) {
                o.exactCpu = false;
            } else {
                if (error.empty()) error = "--cpu must be default or exact";
                return false;
            }
        } else if (std::strcmp(arg, "--seed") == 0) {
            const char* v = value(arg);
            uint64_t n;
            if (!v || !parseUnsigned(v, 0xFFFFFFFF, n)) {
                if (error.empty()) error = "--seed needs a number from 0 to 4294967295";
                return false;
            }
            o.seed = static_cast<uint32_t>(n);
        } else if (std::strcmp(arg, "--dump-ram") == 0) {
            const char* v = value(arg);
            if (!v) return false;
            o.dumpRamPath = v;
        } else if (std::strcmp(arg, "--screenshot") == 0) {
            const char* v = value(arg);
            if (!v) return false;
            const std::string ext = lowerExtension(v);
            if (ext != ".bmp" && ext != ".png") {
                error = "--screenshot needs a .bmp or .png file name";
                return false;
            }
            o.screenshotPath = v;
        } else if (std::strcmp(arg, "--help") == 0) {
            o.help = true;
        } else if (std::strcmp(arg, "--real-size") == 0) {
            o.realSize = true;
        } else if (std::strcmp(arg, "--no-border") == 0) {
            o.noBorder = true;
        } else if (std::strcmp(arg, "--depth") == 0) {
            const char* v = value(arg);
            uint64_t n;
            if (!v || !parseUnsigned(v, 32, n) || !(n == 8 || n == 16 || n == 24 || n == 32)) {
                if (error.empty()) error = "--depth must be 8, 16, 24 or 32";
                return false;
            }
            o.depth = static_cast<int>(n);
        } else if (std::strcmp(arg, "--wav") == 0) {
            const char* v = value(arg);
            if (!v) return false;
            o.wavPath = v;
        } else if (std::strcmp(arg, "--dir") == 0) {
            const char* v = value(arg);
            if (!v) return false;
            o.dir = v;
        } else if (std::strcmp(arg, "--load-state") == 0) {
            const char* v = value(arg);
            if (!v) return false;
            o.loadStatePath = v;
        } else if (std::strcmp(arg, "--save-state") == 0) {
            const char* v = value(arg);
            if (!v) return false;
            o.saveStatePath = v;
        } else if (int taken = parseInputOption(argc, argv, i, o.input, error); taken != 0) {
            if (taken < 0) return false;
        } else if (int debugTaken = parseDebugOption(argc, argv, i, o.debug, error);
                   debugTaken != 0) {
            if (debugTaken < 0) return false;
        } else if (std::strncmp(arg, "--", 2) == 0) {
            error = std::string("unknown option ") + arg;
            return false;
        } else {
            o.positional.emplace_back(arg);
        }
    }
    return true;
}

} // namespace kivrel::headless
