// Where the program keeps its files with a fixed name.
//
// The program directory is the directory of the program file, so that a
// copy of the program with its ROM files and settings can live in one
// folder (portable use). When that directory cannot be written (an
// installed program in a system folder), every file the program writes by a
// fixed name (settings, automatic snapshot, the record of the disks its
// snapshots named, printer, dump and trace files) goes to the per-user
// data directory instead: $XDG_DATA_HOME/Kivrel/, or
// ~/.local/share/Kivrel/ when XDG_DATA_HOME is unset, empty or relative.
// Files the program only reads (the ROM images, the sound effect files) are
// looked for in both directories, the one used for writing first.
#pragma once

#include <string>

namespace kivrel {

struct ProgramFiles {
    static constexpr const char* kSettingsFileName = "Kivrel.ini";
    static constexpr const char* kAutosaveFileName = "autosave.sm7";

    // The directory of the program file, with its trailing separator.
    std::string programDir;
    // Where files with a fixed name are written: programDir, or the per-user
    // data directory when programDir is not writable. Trailing separator.
    std::string fixedDir;

    std::string settingsPath() const { return fixedDir + kSettingsFileName; }
    std::string autosavePath() const { return fixedDir + kAutosaveFileName; }
    // The path of a fixed-name file to read: in fixedDir when it is there,
    // else in programDir when it is there, else fixedDir + name (so that the
    // reader's "not found" message follows).
    std::string findReadable(const std::string& fileName) const;

    // Everything in one directory (a test or a scripted run choosing it).
    static ProgramFiles inDirectory(const std::string& directory);
};

// The path cut before its file name: the directory with its trailing
// separator, empty for a bare file name.
std::string directoryOf(const std::string& path);

// True when the file does not exist or can be opened for writing: a file
// the user made read-only is not replaced by a rewrite.
bool replaceableFile(const std::string& path);

// The per-user data directory "<base>/Kivrel/" from the values of
// XDG_DATA_HOME and HOME (either may be null); empty when neither gives an
// absolute base.
std::string userDataDirectory(const char* xdgDataHome, const char* home);

// True when a file can be created in the directory (checked by creating
// and removing a probe file; the directory must exist).
bool directoryWritable(const std::string& directory);

// Chooses fixedDir for the program file, creating the per-user data
// directory when it is needed.
ProgramFiles locateProgramFiles(const std::string& programFile, const std::string& userDataDir);

// The running program's file: /proc/self/exe where the system offers it,
// else argv0 made absolute.
std::string currentProgramFile(const char* argv0);

} // namespace kivrel
