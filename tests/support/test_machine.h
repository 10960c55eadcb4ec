// Machines for tests: booted from an assembled Z80 program used as the
// system ROM (so no copyrighted ROM is ever needed), with a fixed clock and
// a user interface that records every error box.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frontend/user_interface.h"
#include "machine/machine.h"

namespace kivrel::test {

class FixedClock final : public HostClock {
  public:
    uint32_t seconds = 1000;
    uint32_t milliseconds = 123456;
    uint32_t secondsNow() override { return seconds; }
    uint32_t tickMilliseconds() override { return milliseconds; }
};

struct TestMachine {
    RecordingUserInterface ui;
    FixedClock clock;
    std::unique_ptr<Machine> machine;

    TestMachine();
    // A machine that plays through the given voices and sound device.
    TestMachine(SoundVoices* voices, SoundDevice* soundDevice);
    // With further host services (disk dialog, archives ...); the recording
    // UI and the fixed clock are always those above.
    explicit TestMachine(MachineHost extra);
    Machine& operator*() { return *machine; }
    Machine* operator->() { return machine.get(); }

    // Puts the bytes in the ROM image (the rest zero) and resets the machine.
    void bootRom(const std::vector<uint8_t>& rom);
    // Loads an assembled test program KIVREL_Z80_DIR/<name>.bin as the ROM and resets.
    void bootProgram(const std::string& binaryPath);
    // Runs frames until the program halts with interrupts disabled, or maxFrames.
    bool runUntilHalt(int maxFrames = 600);
};

// A host with only a display.
inline MachineHost displayHost(DisplayHost& display) {
    MachineHost host;
    host.display = &display;
    return host;
}

std::vector<uint8_t> readBinary(const std::string& path);

// A shell command's exit status (-1 when it did not exit by itself) and
// everything it printed on standard output and standard error.
struct CommandResult {
    int status = -1;
    std::string output;
};
CommandResult runCommand(const std::string& command);

// A temporary directory removed with the object.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    // With a trailing separator.
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + name; }

  private:
    std::string path_;
};

} // namespace kivrel::test
