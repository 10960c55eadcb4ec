// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/test_machine.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace kivrel::test {

TestMachine::TestMachine() : TestMachine(TestServices{}) {}

TestMachine::TestMachine(const TestServices& services) {
    MachineConfig config;
    config.options = services.options;
    MachineServices machineServices;
    machineServices.clock = &clock;
    machineServices.disks = services.disks;
    machineServices.printer = services.printer;
    machineServices.trace = services.trace;
    machine = std::make_unique<Machine>(config, machineServices);
    core = &MachineCoreAccess::core(*machine);
    display = std::make_unique<DisplaySurface>(*machine, services.display, &clock);
    display->options.dispSplash = false;
    display->create(PixelFormat::bgrx32());
}

void TestMachine::bootRom(const std::vector<uint8_t>& rom) {
    std::fill_n(core->memory.rom(), MemoryMap::kRomSize, 0);
    std::copy_n(rom.begin(), std::min(rom.size(), MemoryMap::kRomSize), core->memory.rom());
    core->resetMachine();
}

void TestMachine::bootProgram(const std::string& binaryPath) {
    bootRom(readBinary(binaryPath));
}

bool TestMachine::runFrame() {
    if (!core->runFrame()) return false;
    display->update();
    return true;
}

bool TestMachine::runUntilHalt(int maxFrames) {
    for (int i = 0; i < maxFrames; ++i) {
        runFrame();
        const CpuState& s = core->cpu.state;
        if (s.halted() && !s.interruptsEnabled()) return true;
    }
    return false;
}

std::vector<uint8_t> readBinary(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

CommandResult runCommand(const std::string& command) {
    CommandResult result;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return result;
    char buffer[512];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.output.append(buffer, n);
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kivrel-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary directory");
    path_ = pattern + "/";
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

} // namespace kivrel::test
