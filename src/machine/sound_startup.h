// Host audio output: starting and releasing the machine's sound, and the
// pause and resume of all voices around menus and dialogs.
//
// startSound opens the sound device (MachineHost::soundDevice), creates the
// generators' work buffers (the PSG's noise table, filled from the
// program's random generator, and the beeper's block buffer) and the eight
// voices: the PSG tone wave in voices 0-3, silent beeper blocks in 4 and 7,
// and the disk sounds "FDD_SEEK.WAV" (voice 5) and "FDD_RW.WAV" (voice 6)
// from programDir, else from the first of Machine::readOnlyDirs that has
// them. A missing WAV file only leaves its voice absent; a damaged one makes the whole start-up
// fail, after which the caller runs releaseSound and goes on silent. With the NoSound setting
// nothing is opened and start-up succeeds.
#pragma once

#include <cstdint>
#include <string>

namespace kivrel {

class Machine;

inline constexpr const char* kSeekSoundFileName = "FDD_SEEK.WAV";
inline constexpr const char* kReadWriteSoundFileName = "FDD_RW.WAV";

// When a damaged WAV file made it fail, damagedFile (if given) receives
// that file's path.
bool startSound(Machine& machine, std::string* damagedFile = nullptr);
// Releases every voice, closes the device and frees the work buffers; all
// later voice operations do nothing and the beeper has no buffer.
void releaseSound(Machine& machine);
// Stops every voice without rewinding and keeps voices from starting.
void pauseVoices(Machine& machine);
// Lets voices start again and restarts those that should sound: the PSG
// channels whose attenuation is not 15, and both beeper voices while the
// beeper is active. The disk sounds are not restarted.
void resumeVoices(Machine& machine);
// The voices resumeVoices restarts, as a mask of 1 << voice.
uint8_t voicesToResume(const Machine& machine);

} // namespace kivrel
