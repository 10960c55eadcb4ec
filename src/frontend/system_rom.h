// SPDX-License-Identifier: GPL-3.0-or-later
// Which system ROM the machine runs. The machine's own ROM, "smcrom.dat",
// cannot be shipped, so Kivrel falls back to its built-in ROM when the user
// has not supplied one:
//   1. a ROM file named explicitly (the --rom option): read as it is; when
//      it is missing the usual "Shadow ROM イメージが見つかりません。" box is
//      shown and start-up fails, since the user asked for that file;
//   2. otherwise "smcrom.dat" in the directory the program writes to or in
//      the program's own directory (ProgramFiles::findReadable);
//   3. otherwise the built-in ROM (rom/builtin_rom.h).
// The optional kanji ROM "kanjirom.dat" is read the same way, without a
// message when it is missing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frontend/program_files.h"

namespace kivrel {

class UserInterface;

inline constexpr const char* kSystemRomFileName = "smcrom.dat";
inline constexpr const char* kKanjiRomFileName = "kanjirom.dat";
inline constexpr const char* kRomMissingMessage = "Shadow ROM イメージが見つかりません。";

enum class SystemRomSource : std::uint8_t {
    None,    // the named or found file could not be read; the error box was shown
    File,    // a ROM file
    BuiltIn, // Kivrel's own ROM
};

struct SystemRomChoice {
    SystemRomSource source = SystemRomSource::None;
    std::string path;           // the ROM file read; empty for the built-in ROM
    std::vector<uint8_t> image; // its first 16,384 bytes (or fewer)
};

// The mark of the built-in ROM in the window title ("Kivrel v0.17
// [内蔵ROM]") and in the about box.
inline constexpr const char* kBuiltInRomMark = "[内蔵ROM]";

// Chooses and reads the system ROM as described above.
SystemRomChoice chooseSystemRom(const ProgramFiles& files, const std::string& explicitPath,
                                UserInterface& ui);

// The kanji ROM at path (empty: "kanjirom.dat" found as above); no bytes
// when there is none.
std::vector<uint8_t> readKanjiRom(const ProgramFiles& files, const std::string& path);

} // namespace kivrel
