#include "debug/trace.h"

#include <cstdio>

#include "machine/machine.h"
#include "debug/disassembler.h"

namespace kivrel {

bool Trace::start() {
    char name[16];
    std::snprintf(name, sizeof name, "Z80TRACE.%03d", traceNumber);
    if (!file_.open(machine_.programDir + name, HostFile::Mode::Create)) {
        traceOn = 0;
        machine_.cpu.setTracing(false);
        machine_.ui().showError("トレースファイルに保存できません。");
        return false;
    }
    traceOn = 1;
    traceNumber = static_cast<uint8_t>(traceNumber + 1);
    machine_.cpu.setTracing(true);
    return true;
}

void Trace::stop() {
    if (traceOn) file_.close();
    traceOn = 0;
    machine_.cpu.setTracing(false);
}

void Trace::step() {
    if (!traceOn) return;
    const auto& cpu = machine_.cpu;
    disassemble([&cpu](uint16_t a) { return cpu.peek(a); }, cpu.state.pc, false, line_);
    line_ += '\n';
    if (file_.write(line_.data(), line_.size()) != line_.size()) stop();
}

} // namespace kivrel
