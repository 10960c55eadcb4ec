// Loads any bytes as a snapshot file, then runs a frame from what was
// loaded. A load either succeeds without a message or shows exactly one
// message; a load that failed in the blocks leaves a freshly reset machine.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "foundation/state_stream.h"
#include "machine/machine.h"
#include "frontend/snapshot_file.h"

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
    kivrel::MachineHost host;
    host.ui = &ui;
    host.clock = &clock;
    kivrel::Machine machine(host);
    machine.resetMachine();
    machine.memory.ram()[0x1234] = 0x55;

    kivrel::SnapshotFile snapshot(machine, nullptr, nullptr);
    kivrel::MemoryStateSource source(std::span<const uint8_t>(data, size));
    const bool loaded = snapshot.loadFrom(source);

    if (loaded != ui.errors.empty() || ui.errors.size() > 1) std::abort();
    if (!loaded && ui.errors[0] == kivrel::kMessageIncorrectFile) {
        if (machine.cpu.state.pc != 0 || !machine.memory.romMapped() ||
            machine.memory.ram()[0x1234] != 0 || machine.systemPorts.state.userReset != 1)
            std::abort();
    }
    if (!loaded && ui.errors[0] != kivrel::kMessageIncorrectFile &&
        machine.memory.ram()[0x1234] != 0x55)
        std::abort(); // a refused header changes nothing
    machine.runFrame();
    return 0;
}
