// kivrel-headless: runs the emulated machine for a number of frames as fast
// as possible, without a window or a sound device, then writes what was
// asked for. Errors the machine raises go to standard error.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "core/host_file.h"
#include "core/machine.h"
#include "headless_options.h"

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
    kivrel::headless::HeadlessInput input(options.input);
    input.attach(host);
    auto machine = std::make_unique<kivrel::Machine>(host);
    machine->programDir = programDirectory(argv[0]);
    if (!options.input.programDir.empty()) machine->programDir = options.input.programDir;

    const std::string romPath =
        options.romPath.empty() ? machine->programDir + kivrel::MemoryMap::kRomFileName : options.romPath;
    if (!machine->loadSystemRom(romPath)) return 1;

    machine->setCpuSpeed(static_cast<uint8_t>(options.speed));
    machine->resetMachine();
    bool inputOk = input.start(*machine);
    for (uint32_t i = 0; i < options.frames; ++i) {
        input.beforeFrame(i);
        machine->runFrame();
    }
    inputOk = input.finish(*machine) && inputOk;

    if (!options.dumpRamPath.empty() &&
        !writeFile(options.dumpRamPath, machine->memory.ram(), kivrel::MemoryMap::kRamSize)) {
        std::fprintf(stderr, "kivrel-headless: cannot write %s\n", options.dumpRamPath.c_str());
        return 1;
    }
    return inputOk ? 0 : 1;
}
