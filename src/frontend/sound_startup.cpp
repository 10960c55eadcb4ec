// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontend/sound_startup.h"

#include <vector>

#include "foundation/host_file.h"

namespace kivrel {

SoundFileRead readSoundFile(const std::string& path, std::vector<uint8_t>& bytes) {
    HostFile file;
    if (!file.open(path, HostFile::Mode::Read)) return SoundFileRead::Missing;
    const uint64_t size = file.size();
    if (size == 0 || size > kMaxSoundFileBytes) return SoundFileRead::Damaged;
    bytes.resize(static_cast<size_t>(size));
    if (file.read(bytes.data(), bytes.size()) != bytes.size()) return SoundFileRead::Damaged;
    return SoundFileRead::Loaded;
}

namespace {

// The effect from the first directory that has the file; empty when none
// has it. False for a damaged file (its path then goes to damagedFile).
bool loadEffect(const ProgramFiles& files, const char* fileName, std::vector<uint8_t>& bytes,
                std::string& path) {
    std::vector<std::string> directories{files.fixedDir};
    const std::vector<std::string> others = files.readOnlyDirectories();
    directories.insert(directories.end(), others.begin(), others.end());
    for (const std::string& directory : directories) {
        path = directory + fileName;
        switch (readSoundFile(path, bytes)) {
        case SoundFileRead::Missing: continue;
        case SoundFileRead::Damaged: return false;
        case SoundFileRead::Loaded: return true;
        }
    }
    bytes.clear();
    return true;
}

} // namespace

bool startSound(Machine& machine, SoundDevice& device, const ProgramFiles& files,
                std::string* damagedFile) {
    stopSound(machine, device);
    if (machine.options().noSound) return true;
    if (!device.openDevice(machine.sampleSource())) return false;
    DiskSounds effects;
    std::string seekPath, readWritePath;
    const bool seekOk = loadEffect(files, kSeekSoundFileName, effects.seek, seekPath);
    const bool readWriteOk =
        seekOk && loadEffect(files, kReadWriteSoundFileName, effects.readWrite, readWritePath);
    SoundStartResult result = SoundStartResult::Started;
    if (!seekOk)
        result = SoundStartResult::DamagedSeekSound;
    else if (!readWriteOk)
        result = SoundStartResult::DamagedReadWriteSound;
    else
        result = machine.startSound(effects);
    if (result == SoundStartResult::Started) return true;
    if (damagedFile) {
        if (result == SoundStartResult::DamagedSeekSound) *damagedFile = seekPath;
        if (result == SoundStartResult::DamagedReadWriteSound) *damagedFile = readWritePath;
    }
    stopSound(machine, device);
    return false;
}

void stopSound(Machine& machine, SoundDevice& device) {
    machine.stopSound();
    device.closeDevice();
}

} // namespace kivrel
