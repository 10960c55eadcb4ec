// kivrel-headless: runs the emulated machine for a number of frames as fast
// as possible, without a window or a sound device, then writes what was
// asked for. Its clock stands still (at the --seed second), so the same
// arguments give the same files. Errors the machine raises go to standard error; a failed
// start-up or a file that cannot be written ends with a non-zero status.
#include <cstdio>
#include <memory>
#include <string>

#include "foundation/host_file.h"
#include "headless_disks.h"
#include "headless_options.h"
#include "headless_persistence.h"
#include "host/display_host.h"
#include "machine/machine.h"
#include "machine/sound_startup.h"
#include "rom/system_rom.h"
#include "sound/voice_mixer.h"
#include "sound/wav_file_sink.h"
#include "storage/libarchive_extractor.h"
#include "video/png_writer.h"
#include "video/screenshot.h"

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

bool writeScreenshot(const kivrel::Machine& machine, const kivrel::headless::Options& options) {
    kivrel::ScreenshotImage image;
    if (!kivrel::captureScreenshot(machine.display, options.realSize, machine.settings.saveBorder,
                                   image))
        return false;
    if (kivrel::headless::screenshotIsPng(options.screenshotPath))
        return kivrel::writePngFile(options.screenshotPath, image);
    return kivrel::writeBitmapFile(options.screenshotPath, image);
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
    if (options.help) {
        std::fputs(kivrel::headless::fullUsageText().c_str(), stdout);
        return 0;
    }

    StderrUserInterface ui;
    kivrel::FixedHostClock clock(options.seed);
    kivrel::headless::StderrDiskFileDialog diskDialog;
    kivrel::LibarchiveExtractor archives;
    // No window: presents are only counted.
    kivrel::CountingDisplayHost display;
    kivrel::MachineHost host;
    host.ui = &ui;
    host.clock = &clock;
    host.diskFileDialog = &diskDialog;
    host.archiveExtractor = &archives;
    host.display = &display;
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
    machine->readOnlyDirs = files.readOnlyDirectories();
    kivrel::headless::HeadlessPersistence persistence(*machine, options, files);
    persistence.readStartupSettings();
    // The start-up splash belongs to a window; the border follows --no-border.
    machine->settings.dispSplash = false;
    machine->settings.saveBorder = !options.noBorder;
    std::string damagedSoundFile;
    if (!options.wavPath.empty() && !kivrel::startSound(*machine, &damagedSoundFile)) {
        kivrel::releaseSound(*machine);
        if (!damagedSoundFile.empty())
            std::fprintf(stderr, "kivrel-headless: cannot start sound: %s is not a PCM WAVE file\n",
                         damagedSoundFile.c_str());
        else
            std::fprintf(stderr, "kivrel-headless: cannot start sound into %s\n",
                         options.wavPath.c_str());
        return 1;
    }

    // --rom, else smcrom.dat where the program keeps its files, else the built-in ROM.
    const kivrel::SystemRomChoice rom = kivrel::selectSystemRom(*machine, files, options.romPath);
    if (rom.source == kivrel::SystemRomSource::None) return 1;
    machine->loadKanjiRom(options.kanjiPath.empty()
                              ? files.findReadable(kivrel::KanjiRom::kFileName)
                              : options.kanjiPath);

    kivrel::PixelFormat format;
    if (!kivrel::PixelFormat::forDepth(options.depth, format) || !machine->display.create(format)) {
        std::fprintf(stderr, "kivrel-headless: cannot create a %d-bit picture surface\n",
                     options.depth);
        return 1;
    }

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

    if (!options.screenshotPath.empty() && !writeScreenshot(*machine, options)) {
        std::fprintf(stderr, "kivrel-headless: cannot write %s\n", options.screenshotPath.c_str());
        return 1;
    }
    if (!options.dumpRamPath.empty() &&
        !writeFile(options.dumpRamPath, machine->memory.ram(), kivrel::MemoryMap::kRamSize)) {
        std::fprintf(stderr, "kivrel-headless: cannot write %s\n", options.dumpRamPath.c_str());
        return 1;
    }
    return inputOk ? 0 : 1;
}
