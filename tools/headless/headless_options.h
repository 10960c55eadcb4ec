// SPDX-License-Identifier: GPL-3.0-or-later
// Command-line options of kivrel-headless.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "headless_debug.h"
#include "headless_input.h"

namespace kivrel::headless {

struct Options {
    // Positional arguments as the desktop program takes them: up to two
    // disk images and one snapshot.
    std::vector<std::string> positional;
    std::string romPath;   // --rom; default "smcrom.dat" beside the program, else the built-in ROM
    std::string kanjiPath; // --kanji; default "kanjirom.dat" in the program directory
    uint32_t frames = 60;  // --frames
    int speed = 4;         // --speed MHZ (0 = NoWait)
    // --cpu default|exact: the processor model of this run; unset: the
    // settings' choice.
    std::optional<bool> exactCpu;
    // --seed: the runner's clock stands still at this second, which seeds R
    // and the program's random generator at every processor reset.
    uint32_t seed = 0;
    std::string dumpRamPath;    // --dump-ram
    std::string screenshotPath; // --screenshot FILE.bmp or FILE.png
    bool realSize = false;      // --real-size: half width and half height
    bool noBorder = false;      // --no-border: the picture without the margins
    int depth = 32;             // --depth: bits per pixel of the picture surface
    bool help = false;          // --help: print the usage and run nothing
    std::string wavPath;        // --wav: the sound of the run, 16-bit mono 48 kHz
    // --dir: the program directory for every file with a fixed name; the
    // settings file "Kivrel.ini" there is read at start and written at exit.
    std::string dir;
    std::string loadStatePath; // --load-state: snapshot loaded before the first frame
    std::string saveStatePath; // --save-state: snapshot saved after the last frame
    InputOptions input;        // headless_input.h: keys, typed text, trace, printer, dumps
    DebugOptions debug;        // headless_debug.h: loads, breaks, expectations, GDB
};

// True when the screenshot path names a PNG file (else a bitmap).
bool screenshotIsPng(const std::string& path);

// Parses argv; on failure returns false with a message in error.
bool parseOptions(int argc, char** argv, Options& options, std::string& error);

const char* usageText();
// With the input and debugging options.
std::string fullUsageText();

} // namespace kivrel::headless
