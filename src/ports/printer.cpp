// SPDX-License-Identifier: GPL-3.0-or-later
#include "ports/printer.h"

#include "host/machine_sinks.h"

namespace kivrel {

void Printer::writePort(uint8_t value) {
    if (value != 0 && w_.sink) w_.sink->printByte(value);
}

} // namespace kivrel
