// SPDX-License-Identifier: GPL-3.0-or-later
// The program's command line: up to two disk images, which go into drives
// A and B, and one snapshot (".sm7" in any case), which start-up restores.
//
// The text form (one string, as Windows passes it) is split into tokens: a
// token runs up to the next blank or the end, or, when it starts with a
// double quote, up to the next double quote (the quotes are not part of
// it). Hosts that receive the arguments already split (POSIX argv) pass
// them as they are.
//
// The tokens are walked in order: a snapshot token sets the snapshot path
// and the start-up restore flag (SaveExit) and empties the drive that is
// next; any other token names the image for the next drive, first A, then
// B, after which the walk stops. A drive not named keeps the disk the
// settings gave it. An image path longer than the system's longest path
// (kMaxImagePathBytes) is refused with "ファイルが正しくありません。", and
// that drive is left empty: a cut path would name another file.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kivrel {

// The longest disk path the program keeps (the system's own limit for a
// path). A snapshot file has room for 128 bytes of a path only: a longer
// one is left out of it.
inline constexpr size_t kMaxImagePathBytes = 4096;

struct CommandLineState {
    std::array<std::string, 2> imagePath; // drives A and B
    std::array<bool, 2> driveNamed{};     // the arguments named a disk for the drive
    std::string snapshotPath;
    bool saveExit = false;
    std::vector<std::string> errors; // for the error box, in order
};

std::vector<std::string> splitCommandLine(std::string_view text);

// The state after the arguments: state holds the settings' disks, the
// snapshot path and SaveExit as they were before.
CommandLineState applyCommandArguments(const std::vector<std::string>& arguments,
                                       CommandLineState state);

inline CommandLineState applyCommandLine(std::string_view text, CommandLineState state) {
    return applyCommandArguments(splitCommandLine(text), std::move(state));
}

// The path's extension (from its last dot) is ".SM7" in any case.
bool isSnapshotPath(std::string_view path);

} // namespace kivrel
