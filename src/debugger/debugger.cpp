// SPDX-License-Identifier: GPL-3.0-or-later
#include "debugger/debugger.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace kivrel::debugger {

namespace {

// Where the instruction starts in a disassembly line with byte columns:
// "AAAA " and four "XX " columns.
constexpr size_t kInstructionColumn = 5 + 4 * 3;

bool isReturn(uint8_t op, uint8_t next) {
    if (op == 0xC9) return true;                          // RET
    if ((op & 0xC7) == 0xC0) return true;                 // RET cc
    if (op == 0xED && (next & 0xC7) == 0x45) return true; // RETN, RETI and their mirrors
    return false;
}

bool isCall(uint8_t op) {
    return op == 0xCD || (op & 0xC7) == 0xC4; // CALL nn, CALL cc,nn
}

bool isRestart(uint8_t op) {
    return (op & 0xC7) == 0xC7;
}

bool isBlockRepeat(uint8_t op, uint8_t next) {
    // LDIR LDDR CPIR CPDR INIR INDR OTIR OTDR
    return op == 0xED && (next & 0xF4) == 0xB0;
}

// Replaces four-digit hexadecimal operands that are a symbol's address by
// the symbol's name.
std::string withSymbols(std::string_view operands, const SymbolTable& symbols) {
    std::string out;
    size_t i = 0;
    while (i < operands.size()) {
        const auto isHex = [&](size_t at) {
            return at < operands.size() && std::isxdigit(static_cast<unsigned char>(operands[at]));
        };
        const auto isWordChar = [&](size_t at) {
            return at < operands.size() && std::isalnum(static_cast<unsigned char>(operands[at]));
        };
        if (isHex(i) && (i == 0 || !isWordChar(i - 1)) && isHex(i + 1) && isHex(i + 2) &&
            isHex(i + 3) && !isWordChar(i + 4)) {
            const auto value =
                static_cast<uint16_t>(std::stoul(std::string(operands.substr(i, 4)), nullptr, 16));
            const std::string name = symbols.nameAt(value);
            if (!name.empty()) {
                out += name;
                i += 4;
                continue;
            }
        }
        out += operands[i++];
    }
    return out;
}

} // namespace

std::string formatRegisters(const Registers& r) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "AF=%04X BC=%04X DE=%04X HL=%04X IX=%04X IY=%04X SP=%04X PC=%04X "
                  "AF'=%04X BC'=%04X DE'=%04X HL'=%04X I=%02X R=%02X IM%u %s%s",
                  r.af, r.bc, r.de, r.hl, r.ix, r.iy, r.sp, r.pc, r.af2, r.bc2, r.de2, r.hl2, r.i,
                  r.r, static_cast<unsigned>(r.im), r.iff ? "EI" : "DI", r.halted ? " HALT" : "");
    return text;
}

int instructionLength(const MachineDebug& debug, uint16_t address) {
    uint16_t next = address;
    debug.disassemble(address, false, &next);
    const int length = static_cast<uint16_t>(next - address);
    return length < 1 ? 1 : (length > 4 ? 4 : length);
}

Debugger::Debugger(Machine& machine) : machine_(machine), breakpointMap_(65536 / 8, 0) {}

Debugger::~Debugger() {
    machine_.debug().observe(nullptr);
}

// ---------------------------------------------------------------- points

int Debugger::addBreakpoint(uint16_t address, Expression condition) {
    Breakpoint b;
    b.id = nextId_++;
    b.address = address;
    b.condition = std::move(condition);
    breakpoints_.push_back(std::move(b));
    rebuildBreakpointMap();
    updateObserver();
    return breakpoints_.back().id;
}

int Debugger::addWatchpoint(WatchSpace space, WatchAccess access, uint16_t first, uint16_t last,
                            Expression condition) {
    Watchpoint w;
    w.id = nextId_++;
    w.space = space;
    w.access = access;
    w.first = std::min(first, last);
    w.last = std::max(first, last);
    w.condition = std::move(condition);
    watchpoints_.push_back(std::move(w));
    updateObserver();
    return watchpoints_.back().id;
}

bool Debugger::remove(int id) {
    const auto b = std::find_if(breakpoints_.begin(), breakpoints_.end(),
                                [id](const Breakpoint& p) { return p.id == id; });
    if (b != breakpoints_.end()) {
        breakpoints_.erase(b);
        rebuildBreakpointMap();
        updateObserver();
        return true;
    }
    const auto w = std::find_if(watchpoints_.begin(), watchpoints_.end(),
                                [id](const Watchpoint& p) { return p.id == id; });
    if (w == watchpoints_.end()) return false;
    watchpoints_.erase(w);
    updateObserver();
    return true;
}

bool Debugger::setEnabled(int id, bool enabled) {
    for (Breakpoint& b : breakpoints_)
        if (b.id == id) {
            b.enabled = enabled;
            rebuildBreakpointMap();
            updateObserver();
            return true;
        }
    for (Watchpoint& w : watchpoints_)
        if (w.id == id) {
            w.enabled = enabled;
            updateObserver();
            return true;
        }
    return false;
}

bool Debugger::toggleBreakpoint(uint16_t address) {
    const auto before = breakpoints_.size();
    std::erase_if(breakpoints_, [address](const Breakpoint& b) { return b.address == address; });
    if (breakpoints_.size() != before) {
        rebuildBreakpointMap();
        updateObserver();
        return false;
    }
    addBreakpoint(address);
    return true;
}

bool Debugger::hasBreakpoint(uint16_t address) const {
    return std::any_of(breakpoints_.begin(), breakpoints_.end(),
                       [address](const Breakpoint& b) { return b.address == address; });
}

void Debugger::removeAll() {
    breakpoints_.clear();
    watchpoints_.clear();
    rebuildBreakpointMap();
    updateObserver();
}

void Debugger::rebuildBreakpointMap() {
    std::fill(breakpointMap_.begin(), breakpointMap_.end(), 0);
    for (const Breakpoint& b : breakpoints_)
        if (b.enabled)
            breakpointMap_[b.address >> 3] |= static_cast<uint8_t>(1u << (b.address & 7));
}

// ---------------------------------------------------------------- history and trace

void Debugger::setHistoryLength(size_t length) {
    historyLength_ = length;
    while (history_.size() > historyLength_)
        history_.pop_front();
    updateObserver();
}

void Debugger::setRegisterTrace(RegisterTrace trace) {
    trace_ = std::move(trace);
    tracing_ = !trace_->startPc && (!trace_->startFrame || *trace_->startFrame <= frames_);
    updateObserver();
}

void Debugger::clearRegisterTrace() {
    trace_.reset();
    tracing_ = false;
    updateObserver();
}

void Debugger::traceInstruction(const Registers& registers) {
    if (!trace_ || !trace_->output) return;
    if (!tracing_ && trace_->startPc && registers.pc == *trace_->startPc &&
        (!trace_->startFrame || frames_ >= *trace_->startFrame))
        tracing_ = true;
    if (tracing_ && trace_->stopPc && registers.pc == *trace_->stopPc) {
        // The trace has ended for good.
        tracing_ = false;
        trace_->startPc.reset();
        trace_->startFrame = 0xFFFFFFFF;
        return;
    }
    if (!tracing_) return;
    std::string line = disassemble(registers.pc);
    if (line.size() < 40) line.resize(40, ' ');
    line += formatRegisters(registers);
    trace_->output(line);
}

// ---------------------------------------------------------------- running

void Debugger::updateObserver() {
    bool anyBreakpoint = false;
    for (const Breakpoint& b : breakpoints_)
        anyBreakpoint = anyBreakpoint || b.enabled;
    DebugWatch watch;
    for (const Watchpoint& w : watchpoints_) {
        if (!w.enabled) continue;
        if (w.space == WatchSpace::Memory)
            watch.memory = true;
        else
            watch.ports = true;
    }
    const bool tracing = trace_.has_value() && trace_->output;
    // The frame's end is seen without watching each instruction.
    const bool stepping = mode_ != Mode::Run && mode_ != Mode::FrameEnd;
    observing_ =
        anyBreakpoint || watch.memory || watch.ports || stepping || historyLength_ > 0 || tracing;
    machine_.debug().observe(observing_ ? this : nullptr, watch);
}

void Debugger::startRunning(Mode mode) {
    const Registers r = registers();
    mode_ = mode;
    paused_ = false;
    // Stopped before the instruction at PC by a breakpoint or a step: that
    // instruction runs first without stopping again. A watchpoint stops after
    // its instruction, so the next one is checked like any other.
    const bool stoppedBefore = stop_.reason == StopReason::Breakpoint ||
                               stop_.reason == StopReason::Step ||
                               stop_.reason == StopReason::RunTo;
    leaving_ = stoppedBefore && r.pc == stop_.pc;
    stepsTaken_ = 0;
    startedHalted_ = r.halted;
    lastWasReturn_ = false;
    watchStopPending_ = false;
    updateObserver();
}

void Debugger::pause() {
    if (paused_) return;
    paused_ = true;
    mode_ = Mode::Run;
    stop_ = {};
    stop_.reason = StopReason::Paused;
    stop_.pc = registers().pc;
    updateObserver();
}

void Debugger::resume() {
    startRunning(Mode::Run);
}

void Debugger::stepInto() {
    startRunning(Mode::StepInto);
}

void Debugger::stepOver() {
    const Registers r = registers();
    const MachineDebug& debug = machine_.debug();
    const uint8_t op = debug.peek(r.pc);
    const uint8_t next = debug.peek(static_cast<uint16_t>(r.pc + 1));
    if (isCall(op) || isRestart(op) || op == 0x10 /* DJNZ */ || isBlockRepeat(op, next)) {
        stepOverBytes(static_cast<uint16_t>(instructionLength(debug, r.pc)));
        return;
    }
    stepInto();
}

void Debugger::stepOverBytes(uint16_t length) {
    const Registers r = registers();
    targetPc_ = static_cast<uint16_t>(r.pc + length);
    targetSp_ = r.sp;
    startRunning(Mode::StepOver);
}

void Debugger::stepOut() {
    targetSp_ = registers().sp;
    startRunning(Mode::StepOut);
}

void Debugger::runTo(uint16_t address) {
    targetPc_ = address;
    startRunning(Mode::RunTo);
}

void Debugger::runToFrameEnd() {
    startRunning(Mode::FrameEnd);
}

Debugger::FrameRun Debugger::runFrame() {
    FrameRun run;
    if (paused_) return run;
    run.ran = true;
    run.picture = machine_.runFrame();
    if (machine_.debug().midFrame()) {
        // A watched access stops the machine once its instruction is over.
        if (stop_.reason == StopReason::Watchpoint) stop_.pc = registers().pc;
        run.stopped = true;
        return run;
    }
    ++frames_;
    if (trace_ && !tracing_ && !trace_->startPc && trace_->startFrame &&
        frames_ >= *trace_->startFrame)
        tracing_ = true;
    if (trace_ && tracing_ && trace_->stopFrame && frames_ >= *trace_->stopFrame) {
        clearRegisterTrace();
    }
    if (mode_ == Mode::FrameEnd) {
        stopWith(StopReason::Frame, registers());
        run.stopped = true;
    }
    return run;
}

bool Debugger::stopWith(StopReason reason, const Registers& registers, int id) {
    stop_ = {};
    stop_.reason = reason;
    stop_.pc = registers.pc;
    stop_.id = id;
    paused_ = true;
    mode_ = Mode::Run;
    updateObserver();
    return true;
}

bool Debugger::beforeInstruction() {
    const Registers r = registers();
    const bool leaving = leaving_;
    leaving_ = false;

    switch (mode_) {
    case Mode::Run: break;
    case Mode::StepInto:
        // A HALT the processor was waiting in is stepped out of as a whole.
        if (stepsTaken_ > 0 && !(startedHalted_ && r.halted)) return stopWith(StopReason::Step, r);
        break;
    case Mode::StepOver:
        if (stepsTaken_ > 0 && r.pc == targetPc_ && r.sp >= targetSp_)
            return stopWith(StopReason::Step, r);
        break;
    case Mode::StepOut:
        if (lastWasReturn_ && r.sp > targetSp_) return stopWith(StopReason::Step, r);
        break;
    case Mode::RunTo:
        if (!leaving && r.pc == targetPc_) return stopWith(StopReason::RunTo, r);
        break;
    case Mode::FrameEnd: break;
    }

    // A HALT repeats on its own address: only its first arrival breaks.
    if (!leaving && !r.halted && (breakpointMap_[r.pc >> 3] >> (r.pc & 7)) & 1) {
        for (Breakpoint& b : breakpoints_) {
            if (!b.enabled || b.address != r.pc || !b.condition.holds(*this)) continue;
            ++b.hits;
            return stopWith(StopReason::Breakpoint, r, b.id);
        }
    }

    const MachineDebug& debug = machine_.debug();
    const uint8_t op = debug.peek(r.pc);
    const uint8_t next = debug.peek(static_cast<uint16_t>(r.pc + 1));
    lastWasReturn_ = isReturn(op, next);
    ++stepsTaken_;

    if (historyLength_ > 0) {
        HistoryEntry entry;
        entry.registers = r;
        for (uint16_t i = 0; i < 4; ++i)
            entry.bytes[i] = debug.peek(static_cast<uint16_t>(r.pc + i));
        if (history_.size() >= historyLength_) history_.pop_front();
        history_.push_back(entry);
    }
    if (trace_) traceInstruction(r);
    return false;
}

bool Debugger::watchHit(WatchSpace space, uint16_t address, uint8_t value, bool write) {
    if (watchStopPending_) return true; // the first access of an instruction is reported
    const uint16_t compared =
        space == WatchSpace::Port ? static_cast<uint16_t>(address & 0xFF) : address;
    const WatchAccess access = write ? WatchAccess::Write : WatchAccess::Read;
    for (Watchpoint& w : watchpoints_) {
        if (!w.enabled || w.space != space || compared < w.first || compared > w.last) continue;
        if ((static_cast<uint8_t>(w.access) & static_cast<uint8_t>(access)) == 0) continue;
        if (!w.condition.holds(*this)) continue;
        ++w.hits;
        const Registers r = registers();
        stopWith(StopReason::Watchpoint, r, w.id);
        stop_.space = space;
        stop_.access = access;
        stop_.address = compared;
        stop_.value = value;
        watchStopPending_ = true;
        return true;
    }
    return false;
}

bool Debugger::memoryAccess(uint16_t address, uint8_t value, bool write) {
    return watchHit(WatchSpace::Memory, address, value, write);
}

bool Debugger::portAccess(uint16_t port, uint8_t value, bool write) {
    return watchHit(WatchSpace::Port, port, value, write);
}

std::string Debugger::describeStop() const {
    const std::string where = [&] {
        char at[8];
        std::snprintf(at, sizeof at, "%04X", stop_.pc);
        const std::string name = symbols_.describe(stop_.pc);
        return name.empty() ? std::string(at) : std::string(at) + " " + name;
    }();
    char text[96];
    switch (stop_.reason) {
    case StopReason::None: return "running";
    case StopReason::Breakpoint:
        std::snprintf(text, sizeof text, "breakpoint %d at ", stop_.id);
        return text + where;
    case StopReason::Watchpoint:
        std::snprintf(text, sizeof text, "watchpoint %d: %s %s %0*X %s %02X, stopped at ", stop_.id,
                      stop_.access == WatchAccess::Write ? "write" : "read",
                      stop_.space == WatchSpace::Port ? "port" : "memory",
                      stop_.space == WatchSpace::Port ? 2 : 4, stop_.address,
                      stop_.access == WatchAccess::Write ? "<-" : "->", stop_.value);
        return text + where;
    case StopReason::Step: return "step to " + where;
    case StopReason::RunTo: return "reached " + where;
    case StopReason::Frame: return "frame end at " + where;
    case StopReason::Paused: return "paused at " + where;
    }
    return where;
}

// ---------------------------------------------------------------- reading the machine

Registers Debugger::registers() const {
    return machine_.debug().registers();
}

void Debugger::setRegisters(const Registers& registers) {
    machine_.debug().setRegisters(registers);
}

uint8_t Debugger::peek(uint16_t address) const {
    return machine_.debug().peek(address);
}

void Debugger::poke(uint16_t address, uint8_t value) {
    machine_.debug().pokeRam(address, value);
}

std::string Debugger::disassemble(uint16_t address, uint16_t* next) const {
    std::string line = machine_.debug().disassemble(address, true, next);
    if (symbols_.empty() || line.size() <= kInstructionColumn) return line;
    // The operands follow the operation and one blank.
    const size_t operands = line.find(' ', kInstructionColumn);
    if (operands == std::string::npos) return line;
    return line.substr(0, operands + 1) +
           withSymbols(std::string_view(line).substr(operands + 1), symbols_);
}

uint16_t Debugger::instructionBefore(uint16_t address, int count) const {
    if (count <= 0) return address;
    // Disassembling from a few bytes further back than the longest way
    // settles on the real instruction boundaries in nearly all code.
    const int back = count * 4 + 8;
    uint16_t at = static_cast<uint16_t>(address - back);
    std::vector<uint16_t> starts;
    while (static_cast<uint16_t>(address - at) <= back && at != address) {
        starts.push_back(at);
        uint16_t next = at;
        machine_.debug().disassemble(at, false, &next);
        at = next;
    }
    if (at != address || starts.size() < static_cast<size_t>(count))
        return static_cast<uint16_t>(address - count);
    return starts[starts.size() - static_cast<size_t>(count)];
}

} // namespace kivrel::debugger
