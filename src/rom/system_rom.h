// Which system ROM the machine runs. The machine's own ROM, "smcrom.dat",
// cannot be shipped, so Kivrel falls back to its built-in ROM when the user
// has not supplied one:
//   1. a ROM file named explicitly (the --rom option): loaded as it is; when
//      it is missing the usual "Shadow ROM イメージが見つかりません。" box is
//      shown and start-up fails, since the user asked for that file;
//   2. otherwise "smcrom.dat" in the directory the program writes to or in
//      the program's own directory (ProgramFiles::findReadable);
//   3. otherwise the built-in ROM (rom/builtin_rom.h).
#pragma once

#include <cstdint>
#include <string>

#include "config/program_files.h"

namespace kivrel {

class Machine;

enum class SystemRomSource : std::uint8_t {
    None,    // the named or found file could not be read; the error box was shown
    File,    // a ROM file
    BuiltIn, // Kivrel's own ROM
};

struct SystemRomChoice {
    SystemRomSource source = SystemRomSource::None;
    std::string path; // the ROM file loaded; empty for the built-in ROM
};

// The mark of the built-in ROM in the window title ("Kivrel v0.17
// [内蔵ROM]") and in the about box.
inline constexpr const char* kBuiltInRomMark = "[内蔵ROM]";

// Loads the system ROM into the machine as described above. Call it once at
// start-up, before the machine is reset.
SystemRomChoice selectSystemRom(Machine& machine, const ProgramFiles& files,
                                const std::string& explicitPath);

} // namespace kivrel
