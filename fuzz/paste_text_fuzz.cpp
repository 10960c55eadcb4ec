// SPDX-License-Identifier: GPL-3.0-or-later
// Any clipboard text: converted to the machine's character set, pasted and
// read back through the keyboard ports. Every delivered byte must come from
// the converted text, in order, with CR LF taken as CR.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "input/machine_text.h"
#include "machine/machine.h"
#include "support/machine_core_access.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // One machine for all inputs, reset each time.
    static kivrel::Machine owner{kivrel::MachineConfig{}};
    kivrel::MachineCore& machine = kivrel::MachineCoreAccess::core(owner);
    machine.resetMachine();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<uint8_t> bytes = kivrel::machineTextFromUtf8(text);
    for (uint8_t b : bytes)
        if (b == 0) std::abort();

    std::vector<uint8_t> expected;
    for (size_t i = 0; i < bytes.size(); ++i) {
        expected.push_back(bytes[i]);
        if (bytes[i] == 13 && i + 1 < bytes.size() && bytes[i + 1] == 10) ++i;
    }
    machine.paste.pasteBytes(bytes);
    std::vector<uint8_t> delivered;
    while (machine.portRead(0x1B) & 0x01) {
        delivered.push_back(machine.portRead(0x1A));
        if (delivered.size() > expected.size()) std::abort();
    }
    if (delivered != expected || machine.paste.exists()) std::abort();
    return 0;
}
