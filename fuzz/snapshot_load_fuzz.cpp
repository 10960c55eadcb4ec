// SPDX-License-Identifier: GPL-3.0-or-later
// Loads any bytes as a snapshot file (its header, then the machine's state
// blocks through Machine::loadState), then runs a frame from what was
// loaded. A load either succeeds without a message or shows exactly one
// message; a load that failed in the blocks leaves a freshly reset machine.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "frontend/settings.h"
#include "frontend/snapshot_file.h"
#include "frontend/user_interface.h"
#include "machine/machine.h"
#include "support/machine_core_access.h"

namespace {

class FixedClock final : public kivrel::HostClock {
  public:
    uint32_t secondsNow() override { return 1000; }
    uint32_t tickMilliseconds() override { return 0; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kivrel::RecordingUserInterface ui;
    FixedClock clock;
    kivrel::MachineServices services;
    services.clock = &clock;
    kivrel::Machine machine(kivrel::MachineConfig{}, services);
    machine.debug().pokeRam(0x1234, 0x55);

    kivrel::Settings settings;
    const std::string fixedDir;
    kivrel::SnapshotFile snapshot(machine, settings, fixedDir, ui, nullptr, nullptr);
    const bool loaded = snapshot.loadFrom(std::span<const uint8_t>(data, size));

    if (loaded != ui.errors.empty() || ui.errors.size() > 1) std::abort();
    const kivrel::MachineCore& core = kivrel::MachineCoreAccess::core(machine);
    if (!loaded && ui.errors[0] == kivrel::kMessageIncorrectFile) {
        if (machine.programCounter() != 0 || !machine.debug().romMapped() ||
            machine.debug().peekRam(0x1234) != 0 || core.systemPorts.state.userReset != 1)
            std::abort();
    }
    if (!loaded && ui.errors[0] != kivrel::kMessageIncorrectFile &&
        machine.debug().peekRam(0x1234) != 0x55)
        std::abort(); // a refused header changes nothing
    machine.runFrame();
    return 0;
}
