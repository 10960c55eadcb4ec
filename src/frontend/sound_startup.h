// SPDX-License-Identifier: GPL-3.0-or-later
// Host audio output: the machine's sound started on a sound device, with
// the disk sound effects "FDD_SEEK.WAV" and "FDD_RW.WAV" read from the
// program's directory (fixedDir), else from the first of its read-only
// directories that has them.
//
// A missing WAV file only leaves its effect silent; a damaged one makes the
// whole start fail, after which the sound stays off. With the NoSound
// option nothing is opened and the start succeeds.
#pragma once

#include <string>

#include "frontend/program_files.h"
#include "frontend/sound_device.h"
#include "machine/machine.h"

namespace kivrel {

inline constexpr const char* kSeekSoundFileName = "FDD_SEEK.WAV";
inline constexpr const char* kReadWriteSoundFileName = "FDD_RW.WAV";
// A sound effect file larger than this is not read (disk sounds are short).
inline constexpr size_t kMaxSoundFileBytes = 32u << 20;

enum class SoundFileRead {
    Loaded,
    Missing, // the file cannot be opened: the effect is simply not heard
    Damaged, // too large or unreadable
};

// Reads a whole sound effect file.
SoundFileRead readSoundFile(const std::string& path, std::vector<uint8_t>& bytes);

// Opens the device with the machine's samples and starts the machine's
// voices. False when the device cannot be opened, a voice cannot be made or
// an effect is damaged (damagedFile, if given, then receives its path);
// everything is stopped again then.
bool startSound(Machine& machine, SoundDevice& device, const ProgramFiles& files,
                std::string* damagedFile = nullptr);
// Stops the voices and closes the device.
void stopSound(Machine& machine, SoundDevice& device);

} // namespace kivrel
