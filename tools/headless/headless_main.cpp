// kivrel-headless: runs the emulated machine for a number of frames as fast
// as possible, without a window or a sound device, then writes what was
// asked for. Errors the machine raises go to standard error.
#include <cstdio>
#include <memory>
#include <string>

#include "core/host_file.h"
#include "core/machine.h"
#include "headless_options.h"
#include "sound/host_audio.h"
#include "sound/voice_mixer.h"
#include "sound/wav_file_sink.h"
#include "headless_persistence.h"

namespace {

class StderrUserInterface final : public kivrel::UserInterface {
public:
    void showError(const std::string& text) override {
        std::fprintf(stderr, "Kivrel エラー: %s\n", text.c_str());
    }
};

bool writeFile(const std::string& path, const uint8_t* data, size_t size) {
    kivrel::HostFile file;
    return file.open(path, kivrel::HostFile::Mode::Create) && file.write(data, size) == size &&
           file.flush();
}

} // namespace

int main(int argc, char** argv) {
    kivrel::headless::Options options;
    std::string error;
    if (!kivrel::headless::parseOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "kivrel-headless: %s\n%s", error.c_str(),
                     kivrel::headless::fullUsageText().c_str());
        return 2;
    }

    StderrUserInterface ui;
    kivrel::MachineHost host;
    host.ui = &ui;
    // With --wav the machine plays into a WAV file, rendered after each frame.
    kivrel::VoiceMixer mixer;
    kivrel::WavFileSink wav(options.wavPath);
    if (!options.wavPath.empty()) {
        host.voices = &mixer;
        host.soundDevice = &wav;
    }
    kivrel::headless::HeadlessInput input(options.input);
    input.attach(host);
    auto machine = std::make_unique<kivrel::Machine>(host);
    const kivrel::ProgramFiles files = kivrel::headless::runnerFiles(options, argv[0]);
    machine->programDir = files.fixedDir;
    kivrel::headless::HeadlessPersistence persistence(*machine, options, files);
    persistence.readStartupSettings();
    if (!options.wavPath.empty() && !kivrel::startSound(*machine)) {
        kivrel::releaseSound(*machine);
        std::fprintf(stderr, "kivrel-headless: cannot start sound into %s\n", options.wavPath.c_str());
        return 1;
    }

    const std::string romPath =
        options.romPath.empty() ? files.findReadable(kivrel::MemoryMap::kRomFileName) : options.romPath;
    if (!machine->loadSystemRom(romPath)) return 1;

    machine->setCpuSpeed(static_cast<uint8_t>(options.speed));
    machine->resetMachine();
    machine->psg.applySoundVolumes();
    if (!persistence.beforeFirstFrame()) return 1;
    bool inputOk = input.start(*machine);
    for (uint32_t i = 0; i < options.frames; ++i) {
        input.beforeFrame(i);
        machine->runFrame();
        if (wav.isOpen()) wav.renderMilliseconds(machine->timing.frameMilliseconds);
    }
    inputOk = input.finish(*machine) && inputOk;
    if (!persistence.afterLastFrame()) return 1;
    if (!options.wavPath.empty()) {
        kivrel::releaseSound(*machine);
        if (wav.failed()) {
            std::fprintf(stderr, "kivrel-headless: cannot write %s\n", options.wavPath.c_str());
            return 1;
        }
    }

    if (!options.dumpRamPath.empty() &&
        !writeFile(options.dumpRamPath, machine->memory.ram(), kivrel::MemoryMap::kRamSize)) {
        std::fprintf(stderr, "kivrel-headless: cannot write %s\n", options.dumpRamPath.c_str());
        return 1;
    }
    return inputOk ? 0 : 1;
}
