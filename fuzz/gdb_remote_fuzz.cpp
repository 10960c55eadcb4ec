// SPDX-License-Identifier: GPL-3.0-or-later
// What a GDB client sends: any bytes, in two deliveries, to the remote
// protocol on a debugger of a whole machine running the built-in ROM. Each
// reply must be a well-formed frame or an acknowledgement, and frames run
// while the client lets the machine run.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "debugger/debugger.h"
#include "debugger/gdb_remote.h"
#include "machine/machine.h"
#include "rom/builtin_rom.h"

namespace {

bool wellFormed(std::string_view reply) {
    while (!reply.empty() && (reply.front() == '+' || reply.front() == '-'))
        reply.remove_prefix(1);
    if (reply.empty()) return true;
    if (reply.size() < 4 || reply[0] != '$' || reply[reply.size() - 3] != '#') return false;
    uint8_t sum = 0;
    for (size_t i = 1; i + 3 < reply.size(); ++i)
        sum = static_cast<uint8_t>(sum + reply[i]);
    constexpr const char* kHex = "0123456789abcdef";
    return reply[reply.size() - 2] == kHex[sum >> 4] && reply[reply.size() - 1] == kHex[sum & 15];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kivrel::MachineConfig config;
    const auto rom = kivrel::builtinSystemRom();
    config.systemRom.assign(rom.begin(), rom.end());
    kivrel::Machine machine(config, kivrel::MachineServices{});
    kivrel::debugger::Debugger debugger(machine);
    kivrel::debugger::GdbRemote remote(debugger);
    remote.connected();

    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const size_t half = bytes.size() / 2;
    std::vector<std::string> replies;
    int frames = 0;
    for (const std::string_view part : {bytes.substr(0, half), bytes.substr(half)}) {
        remote.receive(part);
        while (remote.handleNext(replies) && !remote.finished()) {
            // A continue or step runs the machine until it stops, at most
            // a few frames for each packet.
            for (int i = 0; i < 3 && remote.running() && frames < 20; ++i, ++frames) {
                debugger.runFrame();
                if (remote.reportStop(replies)) break;
            }
        }
    }
    for (const std::string& reply : replies)
        if (!wellFormed(reply)) std::abort();
    remote.disconnected();
    return 0;
}
