// SPDX-License-Identifier: GPL-3.0-or-later
#include "ports/system_ports.h"

namespace kivrel {

void SystemPorts::reset() {
    state = SystemPortState{};
    inBlanking = 0;
}

bool SystemPorts::load(StateSource& source) {
    reset();
    return loadBlock(source, state);
}

uint8_t SystemPorts::readSystemControl(uint16_t port) const {
    if ((port & 0xFF) == 0x1C) return state.userReset ? 0x80 : 0x00;
    return 0x00;
}

} // namespace kivrel
