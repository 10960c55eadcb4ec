// SPDX-License-Identifier: GPL-3.0-or-later
// Machines for tests: booted from an assembled Z80 program used as the
// system ROM (so no copyrighted ROM is ever needed), with a fixed clock, a
// user interface that records every error box, and the front-end's
// picture surface beside the machine.
//
// A test machine is the machine as front-ends drive it (machine.h) and, for
// the tests of the machine layer and the devices, the core behind that
// interface: m->device reaches the core's devices.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frontend/display_surface.h"
#include "frontend/user_interface.h"
#include "machine/machine.h"
#include "machine/machine_core.h"
#include "support/machine_core_access.h"

namespace kivrel::test {

class FixedClock final : public HostClock {
  public:
    uint32_t seconds = 1000;
    uint32_t milliseconds = 123456;
    uint32_t secondsNow() override { return seconds; }
    uint32_t tickMilliseconds() override { return milliseconds; }
};

// What a test machine is made with besides the fixed clock; null services
// are left out.
struct TestServices {
    MachineOptions options;
    DiskSink* disks = nullptr;
    PrinterSink* printer = nullptr;
    TraceSink* trace = nullptr;
    DisplayHost* display = nullptr; // where the surface presents
};

struct TestMachine {
    RecordingUserInterface ui;
    FixedClock clock;
    std::unique_ptr<Machine> machine;
    MachineCore* core = nullptr;
    // A 32-bit surface without the start-up splash, small lamps.
    std::unique_ptr<DisplaySurface> display;

    TestMachine();
    explicit TestMachine(const TestServices& services);
    MachineCore& operator*() { return *core; }
    MachineCore* operator->() { return core; }
    const MachineCore* operator->() const { return core; }

    // Puts the bytes in the ROM image (the rest zero) and resets the machine.
    void bootRom(const std::vector<uint8_t>& rom);
    // Loads an assembled test program KIVREL_Z80_DIR/<name>.bin as the ROM and resets.
    void bootProgram(const std::string& binaryPath);
    // One frame, and on a frame that shows the picture the surface brought
    // up to date, as a front-end does. True when the frame was shown.
    bool runFrame();
    // Runs frames until the program halts with interrupts disabled, or maxFrames.
    bool runUntilHalt(int maxFrames = 600);
};

// Test services with only a display.
inline TestServices displayHost(DisplayHost& display) {
    TestServices services;
    services.display = &display;
    return services;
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
