#include "debug/trace.h"

#include <cstdio>

#include "debug/disassembler.h"
#include "debug/processor_view.h"
#include "host/user_interface.h"

namespace kivrel {

bool Trace::start() {
    char name[16];
    std::snprintf(name, sizeof name, "Z80TRACE.%03d", traceNumber);
    if (!file_.open(w_.programDir + name, HostFile::Mode::Create)) {
        traceOn = 0;
        w_.processor.setTracing(false);
        w_.ui.showError("トレースファイルに保存できません。");
        return false;
    }
    traceOn = 1;
    traceNumber = static_cast<uint8_t>(traceNumber + 1);
    w_.processor.setTracing(true);
    return true;
}

void Trace::stop() {
    if (traceOn) file_.close();
    traceOn = 0;
    w_.processor.setTracing(false);
}

void Trace::step() {
    if (!traceOn) return;
    const ProcessorMemory& memory = w_.processor.memory();
    disassemble([&memory](uint16_t a) { return memory.read(a); }, w_.processor.registers().pc,
                false, line_);
    line_ += '\n';
    if (file_.write(line_.data(), line_.size()) != line_.size()) stop();
}

} // namespace kivrel
