// SPDX-License-Identifier: GPL-3.0-or-later
// A keyboard state block as a snapshot may carry it, then any traffic: port
// reads and writes, host keys in any layout and lock state, repeat steps,
// pastes of any bytes, joystick keys. Nothing may crash, and the controller's
// bookkeeping must stay in range.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "foundation/state_stream.h"
#include "machine/machine.h"
#include "support/machine_core_access.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // One machine for all inputs, reset each time.
    static kivrel::Machine owner{kivrel::MachineConfig{}};
    kivrel::MachineCore& machine = kivrel::MachineCoreAccess::core(owner);
    machine.resetMachine();
    machine.options = {}; // the layout and locks of an earlier input are not kept
    machine.keyMapper.numLock = true;
    const size_t blockSize =
        size < kivrel::KeyboardState::kBlockSize ? size : kivrel::KeyboardState::kBlockSize;
    kivrel::MemoryStateSource source({data, blockSize});
    machine.keyboard.load(source);

    kivrel::MachineOptions& settings = machine.options;
    for (size_t i = blockSize; i + 1 < size; i += 2) {
        const uint8_t op = data[i];
        const uint8_t value = data[i + 1];
        switch (op % 12) {
        case 0: machine.portRead(0x1A); break;
        case 1: machine.portRead(0x1B); break;
        case 2: machine.portWrite(0x1A, value); break;
        case 3: machine.portWrite(0x1B, value); break;
        case 4: machine.keyMapper.keyDown(value); break;
        case 5: machine.keyMapper.keyUp(value); break;
        case 6: machine.keyboard.repeatStep(); break;
        case 7:
            settings.keyMode = value & 1;
            settings.kanaLock = value & 2;
            settings.romaKana = value & 4;
            settings.capsLock = value & 8;
            machine.keyMapper.numLock = value & 16;
            break;
        case 8: {
            const size_t length = value % 8;
            std::vector<uint8_t> text(data + i, data + (i + length < size ? i + length : size));
            machine.paste.pasteBytes(text);
            break;
        }
        case 9: machine.paste.toggleRunning(); break;
        case 10: machine.keyboard.keyDown(value, 0); break;
        default: machine.keyboard.keyUpByCode(value); break;
        }
        if (machine.keyboard.heldCount > kivrel::KeyboardController::kMaxHeld) std::abort();
        if (machine.paste.exists() &&
            machine.paste.pastePosition >= machine.paste.pasteBuffer.size())
            std::abort();
    }
    return 0;
}
