// SPDX-License-Identifier: GPL-3.0-or-later
// Where the program keeps its files with a fixed name.
//
// The program directory is the directory of the program file, so that a
// copy of the program with its ROM files and settings can live in one
// folder (portable use). When that directory cannot be written, or the
// program is installed (its shared data directory, below, is there), every
// file the program writes by a fixed name (settings, automatic snapshot,
// the record of the disks its snapshots named, printer, dump and trace
// files) goes to the per-user data directory instead: $XDG_DATA_HOME/Kivrel/,
// or ~/.local/share/Kivrel/ when XDG_DATA_HOME is unset, empty or relative.
// Files the program only reads (the ROM images, the sound effect files) are
// looked for in both directories, the one used for writing first, and then
// in the shared data directory of an installed program: "../share/kivrel/"
// from the program's directory (bin/ and share/kivrel/ under one prefix,
// wherever that prefix was put), which nothing writes to.
#pragma once

#include <string>
#include <vector>

namespace kivrel {

struct ProgramFiles {
    static constexpr const char* kSettingsFileName = "Kivrel.ini";
    static constexpr const char* kAutosaveFileName = "autosave.sm7";
    // The installed data directory, relative to the program's directory.
    static constexpr const char* kSharedDirFromProgram = "../share/kivrel/";
    // The demonstration disk installed there.
    static constexpr const char* kDemoDiskFileName = "kivrel-demo.1dd";

    // The directory of the program file, with its trailing separator.
    std::string programDir;
    // Where files with a fixed name are written: programDir, or the per-user
    // data directory when programDir is not writable or the program is
    // installed. Trailing separator.
    std::string fixedDir;
    // The installed data directory (the disk sounds, the demonstration
    // disk, the built-in ROM's image), read only; empty when the program
    // does not sit beside one (a build folder, a portable copy).
    std::string sharedDir;

    std::string settingsPath() const { return fixedDir + kSettingsFileName; }
    std::string autosavePath() const { return fixedDir + kAutosaveFileName; }
    // The path of a fixed-name file to read: in fixedDir when it is there,
    // else in the first of readOnlyDirectories() that has it, else
    // fixedDir + name (so that the reader's "not found" message follows).
    std::string findReadable(const std::string& fileName) const;
    // The directories after fixedDir where files to read are looked for:
    // programDir when it is not fixedDir, then sharedDir when there is one.
    std::vector<std::string> readOnlyDirectories() const;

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

// Finds the installed data directory and chooses fixedDir for the program
// file, creating the per-user data directory when it is needed.
ProgramFiles locateProgramFiles(const std::string& programFile, const std::string& userDataDir);

// The command line of the program's first start: when there is no settings
// file yet and the arguments name no disk, the demonstration disk goes
// into drive A. A demonstration disk found outside fixedDir (an installed
// one, read only) is copied into fixedDir first, so that the user has a
// disk of their own to keep the game's best score on; when the copy fails
// the installed disk is used, which the drive takes write-protected. The
// arguments are returned as they are otherwise, and when no demonstration
// disk is found or its path is longer than the program keeps.
std::vector<std::string> withFirstStartDisk(const ProgramFiles& files,
                                            std::vector<std::string> arguments);

// The running program's file: /proc/self/exe where the system offers it,
// else argv0 made absolute.
std::string currentProgramFile(const char* argv0);

} // namespace kivrel
