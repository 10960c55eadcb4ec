// SPDX-License-Identifier: GPL-3.0-or-later
// kivrel-headless: runs the emulated machine for a number of frames as fast
// as possible, without a window or a sound device, then writes what was
// asked for. Its clock stands still (at the --seed second), so the same
// arguments give the same files. Errors the machine raises go to standard
// error; a failed start-up or a file that cannot be written ends with a
// non-zero status.
#include <cstdio>
#include <string>

#include "foundation/host_file.h"
#include "frontend/display_host.h"
#include "frontend/libarchive_extractor.h"
#include "frontend/png_writer.h"
#include "frontend/screenshot.h"
#include "frontend/session.h"
#include "frontend/sound_startup.h"
#include "frontend/system_rom.h"
#include "frontend/user_interface.h"
#include "frontend/wav_file_sink.h"
#include "headless_disks.h"
#include "headless_options.h"
#include "headless_persistence.h"

namespace {

class StderrUserInterface final : public kivrel::UserInterface {
  public:
    void showError(const std::string& text) override {
        std::fprintf(stderr, "Kivrel エラー: %s\n", text.c_str());
    }
};

bool writeFile(const std::string& path, std::span<const uint8_t> data) {
    kivrel::HostFile file;
    return file.open(path, kivrel::HostFile::Mode::Create) &&
           file.write(data.data(), data.size()) == data.size() && file.flush();
}

bool writeScreenshot(const kivrel::Session& session, const kivrel::headless::Options& options) {
    kivrel::ScreenshotImage image;
    if (!kivrel::captureScreenshot(const_cast<kivrel::Session&>(session).display(),
                                   options.realSize, !options.noBorder, image))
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
    kivrel::headless::HeadlessInput input(options.input);

    const kivrel::ProgramFiles files = kivrel::headless::runnerFiles(options, argv[0]);
    kivrel::Settings settings;
    kivrel::headless::HeadlessPersistence persistence(settings, options, files);
    persistence.readStartupSettings(ui);
    // The start-up splash belongs to a window; the border follows --no-border.
    settings.dispSplash = false;
    settings.saveBorder = !options.noBorder;
    input.applySettings(settings);
    // The model of --cpu is the run's, not the settings'.
    const bool settingsExactCpu = settings.exactCpu;
    if (options.exactCpu) settings.exactCpu = *options.exactCpu;

    kivrel::SessionServices services;
    services.ui = &ui;
    services.fileDialogs = &persistence.dialogs();
    services.diskDialog = &diskDialog;
    services.archives = &archives;
    services.display = &display;
    services.clock = &clock;
    services.keyboard = &input.keyboard();
    kivrel::Session session(files, settings, services);

    // --rom, else smcrom.dat where the program keeps its files, else the built-in ROM.
    kivrel::SystemRomChoice rom = kivrel::chooseSystemRom(files, options.romPath, ui);
    if (rom.source == kivrel::SystemRomSource::None) return 1;
    session.createMachine(std::move(rom.image), kivrel::readKanjiRom(files, options.kanjiPath));
    kivrel::Machine& machine = session.machine();
    // The speed is the run's, not the settings'.
    machine.setCpuSpeed(static_cast<uint8_t>(options.speed));

    // With --wav the machine plays into a WAV file, rendered after each frame.
    kivrel::WavFileSink wav(options.wavPath);
    if (!options.wavPath.empty()) {
        std::string damagedSoundFile;
        if (!kivrel::startSound(machine, wav, files, &damagedSoundFile)) {
            if (!damagedSoundFile.empty())
                std::fprintf(stderr,
                             "kivrel-headless: cannot start sound: %s is not a PCM WAVE file\n",
                             damagedSoundFile.c_str());
            else
                std::fprintf(stderr, "kivrel-headless: cannot start sound into %s\n",
                             options.wavPath.c_str());
            return 1;
        }
    }

    kivrel::PixelFormat format;
    if (!kivrel::PixelFormat::forDepth(options.depth, format) ||
        !session.display().create(format)) {
        std::fprintf(stderr, "kivrel-headless: cannot create a %d-bit picture surface\n",
                     options.depth);
        return 1;
    }

    if (!persistence.beforeFirstFrame(session)) return 1;
    kivrel::headless::HeadlessDebug debug(options.debug);
    if (options.debug.needsDebugger() && !debug.start(session)) return 1;
    bool inputOk = input.start(session);
    // With the GDB server the run lasts as long as its client stays.
    for (uint32_t i = 0; (debug.servesGdb() || i < options.frames) && !debug.finished(); ++i) {
        input.beforeFrame(i);
        debug.beforeFrame(i);
        session.runFrame();
        if (wav.isOpen()) wav.renderMilliseconds(machine.frameMilliseconds());
    }
    inputOk = input.finish(session) && inputOk;
    const bool checksOk = debug.finish();
    settings.exactCpu = settingsExactCpu;
    if (!persistence.afterLastFrame(session)) return 1;
    if (!options.wavPath.empty()) {
        kivrel::stopSound(machine, wav);
        if (wav.failed()) {
            std::fprintf(stderr, "kivrel-headless: cannot write %s\n", options.wavPath.c_str());
            return 1;
        }
    }

    if (!options.screenshotPath.empty() && !writeScreenshot(session, options)) {
        std::fprintf(stderr, "kivrel-headless: cannot write %s\n", options.screenshotPath.c_str());
        return 1;
    }
    if (!options.dumpRamPath.empty() && !writeFile(options.dumpRamPath, machine.debug().ram())) {
        std::fprintf(stderr, "kivrel-headless: cannot write %s\n", options.dumpRamPath.c_str());
        return 1;
    }
    if (!inputOk) return 1;
    return checksOk ? 0 : 3;
}
