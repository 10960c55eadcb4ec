// kivrel-headless: runs the emulated machine for a number of frames as fast
// as possible, without a window or a sound device, then writes what was
// asked for. Errors the machine raises go to standard error; a failed
// start-up or a file that cannot be written ends with a non-zero status.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "core/host_file.h"
#include "core/machine.h"
#include "headless_options.h"
#include "host/display_host.h"
#include "sound/host_audio.h"
#include "sound/voice_mixer.h"
#include "sound/wav_file_sink.h"
#include "video/png_writer.h"
#include "video/screenshot.h"

namespace {

class StderrUserInterface final : public kivrel::UserInterface {
public:
    void showError(const std::string& text) override {
        std::fprintf(stderr, "Kivrel エラー: %s\n", text.c_str());
    }
};

std::string programDirectory(const char* argv0) {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) exe = std::filesystem::absolute(argv0, ec);
    std::string dir = exe.parent_path().string();
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir;
}

bool writeFile(const std::string& path, const uint8_t* data, size_t size) {
    kivrel::HostFile file;
    return file.open(path, kivrel::HostFile::Mode::Create) && file.write(data, size) == size &&
           file.flush();
}

bool writeScreenshot(const kivrel::Machine& machine, const kivrel::headless::Options& options) {
    kivrel::ScreenshotImage image;
    if (!kivrel::captureScreenshot(machine.display, options.realSize, machine.settings.saveBorder, image))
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
        std::fprintf(stderr, "kivrel-headless: %s\n%s", error.c_str(), kivrel::headless::usageText());
        return 2;
    }
    if (options.help) {
        std::fputs(kivrel::headless::usageText(), stdout);
        return 0;
    }

    StderrUserInterface ui;
    // No window: presents are only counted.
    kivrel::CountingDisplayHost display;
    kivrel::MachineHost host;
    host.ui = &ui;
    host.display = &display;
    // With --wav the machine plays into a WAV file, rendered after each frame.
    kivrel::VoiceMixer mixer;
    kivrel::WavFileSink wav(options.wavPath);
    if (!options.wavPath.empty()) {
        host.voices = &mixer;
        host.soundDevice = &wav;
    }
    auto machine = std::make_unique<kivrel::Machine>(host);
    machine->programDir = programDirectory(argv[0]);
    // The start-up splash belongs to a window; the border follows --no-border.
    machine->settings.dispSplash = false;
    machine->settings.saveBorder = !options.noBorder;
    if (!options.wavPath.empty() && !kivrel::startSound(*machine)) {
        kivrel::releaseSound(*machine);
        std::fprintf(stderr, "kivrel-headless: cannot start sound into %s\n", options.wavPath.c_str());
        return 1;
    }

    const std::string romPath =
        options.romPath.empty() ? machine->programDir + kivrel::MemoryMap::kRomFileName : options.romPath;
    if (!machine->loadSystemRom(romPath)) return 1;
    if (options.kanjiPath.empty())
        machine->loadKanjiRom();
    else
        machine->loadKanjiRom(options.kanjiPath);

    kivrel::PixelFormat format;
    if (!kivrel::PixelFormat::forDepth(options.depth, format) || !machine->display.create(format)) {
        std::fprintf(stderr, "kivrel-headless: cannot create a %d-bit picture surface\n", options.depth);
        return 1;
    }

    machine->setCpuSpeed(static_cast<uint8_t>(options.speed));
    machine->resetMachine();
    machine->psg.applySoundVolumes();
    for (uint32_t i = 0; i < options.frames; ++i) {
        machine->runFrame();
        if (wav.isOpen()) wav.renderMilliseconds(machine->timing.frameMilliseconds);
    }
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
    return 0;
}
