#include "machine/sound_startup.h"

#include <vector>

#include "machine/machine.h"
#include "sound/wav_reader.h"

namespace kivrel {

namespace {

constexpr int kSeekVoice = 5;
constexpr int kReadWriteVoice = 6;

// Loads a disk sound into its voice from the first directory that has the
// file. True when the voice was created or no directory has the file; false
// when the file found is damaged (its path then goes to damagedFile) or
// cannot be played.
bool loadEffect(Machine& machine, SoundVoices& voices, int voice, const char* fileName,
                std::string* damagedFile) {
    std::vector<std::string> directories{machine.programDir};
    directories.insert(directories.end(), machine.readOnlyDirs.begin(), machine.readOnlyDirs.end());
    for (const std::string& directory : directories) {
        WavSound sound;
        const std::string path = directory + fileName;
        switch (loadWavFile(path, sound)) {
        case WavLoadResult::Missing: continue;
        case WavLoadResult::Damaged:
            if (damagedFile) *damagedFile = path;
            return false;
        case WavLoadResult::Loaded: break;
        }
        return voices.createVoice(voice, sound.format, sound.data.data(), sound.data.size());
    }
    return true;
}

} // namespace

bool startSound(Machine& machine, std::string* damagedFile) {
    releaseSound(machine);
    if (machine.settings.noSound) return true;

    SoundVoices* voices = machine.voices();
    SoundDevice* device = machine.soundDevice();
    if (!voices || !device || !device->openDevice(*voices)) return false;
    if (!machine.psg.createBuffers(machine.random) || !machine.beeper.createBuffer()) return false;
    voices->setBeepLooping(machine.settings.beepMode);

    for (int v = 0; v < SoundVoices::kVoiceCount; ++v) {
        bool ok;
        switch (v) {
        case kSeekVoice:
            ok = loadEffect(machine, *voices, v, kSeekSoundFileName, damagedFile);
            break;
        case kReadWriteVoice:
            ok = loadEffect(machine, *voices, v, kReadWriteSoundFileName, damagedFile);
            break;
        case 4:
        case 7:
            ok = voices->createVoice(v, VoiceFormat::common(), nullptr, Beeper::kBlockSamples);
            break;
        default:
            ok = voices->createVoice(v, VoiceFormat::common(), Psg::kToneWave.data(),
                                     Psg::kToneWave.size());
            break;
        }
        if (!ok) return false;
    }
    return true;
}

void releaseSound(Machine& machine) {
    if (SoundVoices* voices = machine.voices()) voices->releaseVoices();
    if (SoundDevice* device = machine.soundDevice()) device->closeDevice();
    machine.psg.releaseBuffers();
    machine.beeper.releaseBuffer();
}

void pauseVoices(Machine& machine) {
    if (SoundVoices* voices = machine.voices()) voices->pauseVoices();
}

uint8_t voicesToResume(const Machine& machine) {
    const PsgState& psg = machine.psg.state;
    uint8_t mask = 0;
    for (int v = 0; v < 7; ++v)
        if (psg.voiceSlot(v) != PsgState::kSilent) mask |= static_cast<uint8_t>(1u << v);
    if (psg.beepActive != PsgState::kSilent) mask |= 1u << 7;
    return mask;
}

void resumeVoices(Machine& machine) {
    SoundVoices* voices = machine.voices();
    if (!voices) return;
    voices->setBeepLooping(machine.settings.beepMode);
    voices->resumeVoices(voicesToResume(machine));
}

} // namespace kivrel
