// SPDX-License-Identifier: GPL-3.0-or-later
#include "debug/trace.h"

#include "debug/disassembler.h"
#include "debug/processor_view.h"
#include "host/machine_sinks.h"

namespace kivrel {

bool Trace::setOn(bool on) {
    on_ = on && w_.sink;
    w_.processor.setTracing(on_);
    return on_;
}

void Trace::step() {
    if (!on_) return;
    const ProcessorMemory& memory = w_.processor.memory();
    disassemble([&memory](uint16_t a) { return memory.read(a); }, w_.processor.registers().pc,
                false, line_);
    if (!w_.sink->traceLine(line_)) setOn(false);
}

} // namespace kivrel
