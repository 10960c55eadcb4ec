// SPDX-License-Identifier: GPL-3.0-or-later
// The debugger of the emulated machine's programs, shared by every way into
// it (the desktop program's debugger window, kivrel-headless, the GDB
// remote protocol server).
//
// A debugger sits beside a Machine and runs it in its place: the front-end
// calls Debugger::runFrame() where it would call Machine::runFrame(). While
// nothing needs to see single instructions (no breakpoint, watchpoint,
// step, history or register trace) the machine runs at full speed with no
// observer attached; otherwise the debugger watches every instruction
// through the machine's debug observer and stops the machine where it is
// asked to, in the middle of a frame if need be. A stopped machine stays
// paused (runFrame runs nothing) until the front-end resumes or steps it.
//
// Addresses are 64 KB addresses as the processor sees them; memory reads
// show the system ROM where it is mapped, writes go to the RAM as the
// processor's own writes do.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "debugger/expression.h"
#include "debugger/symbols.h"
#include "machine/machine.h"

namespace kivrel::debugger {

enum class WatchSpace : uint8_t { Memory, Port };

enum class WatchAccess : uint8_t { Read = 1, Write = 2, Any = 3 };

struct Breakpoint {
    int id = 0;
    uint16_t address = 0;
    Expression condition; // empty: always
    bool enabled = true;
    uint32_t hits = 0;
};

struct Watchpoint {
    int id = 0;
    WatchSpace space = WatchSpace::Memory;
    WatchAccess access = WatchAccess::Write;
    uint16_t first = 0; // a range of addresses, or of port numbers (the
    uint16_t last = 0;  // low byte of the port address is compared for ports)
    Expression condition;
    bool enabled = true;
    uint32_t hits = 0;
};

enum class StopReason : uint8_t {
    None,
    Breakpoint,
    Watchpoint,
    Step,   // a step into, over or out ended
    RunTo,  // the address of run-to was reached
    Frame,  // the frame ended (run to the next frame)
    Paused, // the user or a client asked
};

struct Stop {
    StopReason reason = StopReason::None;
    uint16_t pc = 0;
    int id = 0; // the breakpoint or watchpoint
    // A watchpoint's access: what was read or written where.
    WatchSpace space = WatchSpace::Memory;
    WatchAccess access = WatchAccess::Read;
    uint16_t address = 0;
    uint8_t value = 0;
};

// An executed instruction: the registers before it ran and its bytes.
struct HistoryEntry {
    Registers registers;
    std::array<uint8_t, 4> bytes{};
};

// "AF=0044 BC=0000 DE=0000 HL=0000 IX=0000 IY=0000 SP=F000 PC=4003
// AF'=0000 BC'=0000 DE'=0000 HL'=0000 I=00 R=12 IM1 EI" (and " HALT").
std::string formatRegisters(const Registers& registers);

// The length of the instruction at address (1-4 bytes).
int instructionLength(const MachineDebug& debug, uint16_t address);

class Debugger final : private DebugObserver, private ExpressionContext {
  public:
    static constexpr size_t kDefaultHistory = 1000;

    explicit Debugger(Machine& machine);
    ~Debugger();
    Debugger(const Debugger&) = delete;
    Debugger& operator=(const Debugger&) = delete;

    Machine& machine() { return machine_; }
    const Machine& machine() const { return machine_; }
    SymbolTable& symbols() { return symbols_; }
    const SymbolTable& symbols() const { return symbols_; }

    // ---- breakpoints and watchpoints ----
    int addBreakpoint(uint16_t address, Expression condition = {});
    int addWatchpoint(WatchSpace space, WatchAccess access, uint16_t first, uint16_t last,
                      Expression condition = {});
    // False when there is no such breakpoint or watchpoint.
    bool remove(int id);
    bool setEnabled(int id, bool enabled);
    // The disassembly's toggle: removes the breakpoints at the address, or
    // sets one; true when one is set afterwards.
    bool toggleBreakpoint(uint16_t address);
    bool hasBreakpoint(uint16_t address) const;
    void removeAll();
    const std::vector<Breakpoint>& breakpoints() const { return breakpoints_; }
    const std::vector<Watchpoint>& watchpoints() const { return watchpoints_; }

    // ---- history and the register trace ----
    // The number of executed instructions kept (0: none). Keeping them
    // watches every instruction, so the machine runs slower.
    void setHistoryLength(size_t length);
    size_t historyLength() const { return historyLength_; }
    const std::deque<HistoryEntry>& history() const { return history_; }

    // A line for every instruction run between the start and the stop
    // points: the disassembly with symbols and the registers before it.
    struct RegisterTrace {
        std::function<void(const std::string& line)> output;
        std::optional<uint16_t> startPc;    // none: from the start
        std::optional<uint16_t> stopPc;     // the trace ends before this address
        std::optional<uint32_t> startFrame; // frames counted from 0 by runFrame
        std::optional<uint32_t> stopFrame;
    };
    void setRegisterTrace(RegisterTrace trace);
    void clearRegisterTrace();

    // ---- running ----
    bool paused() const { return paused_; }
    // Stops the machine where it is (between frames or in one stopped
    // already); the stop says Paused.
    void pause();
    // Runs on until a breakpoint, a watchpoint or a pause.
    void resume();
    // One instruction (a HALT the processor waits in: until it leaves it).
    void stepInto();
    // Over a CALL, RST, DJNZ or repeating block instruction to the one
    // after it; otherwise a step into.
    void stepOver();
    // On until the current routine returns to its caller.
    void stepOut();
    // On until the processor reaches address (or a breakpoint first).
    void runTo(uint16_t address);
    // On to the end of the frame.
    void runToFrameEnd();
    // On until PC reaches pc + length with the stack no deeper: the step
    // over an instruction of that length, whatever it is.
    void stepOverBytes(uint16_t length);

    struct FrameRun {
        bool ran = false;     // the machine ran (it was not paused)
        bool picture = false; // the frame ended with a picture
        bool stopped = false; // the run ended in a stop (lastStop)
    };
    // Runs the machine to the end of the frame or to a stop; nothing
    // while paused.
    FrameRun runFrame();
    // Frames completed through runFrame.
    uint32_t frameCount() const { return frames_; }

    const Stop& lastStop() const { return stop_; }
    // One line: why and where the machine stopped, with symbols.
    std::string describeStop() const;

    // ---- reading the machine ----
    Registers registers() const override;
    void setRegisters(const Registers& registers);
    uint8_t peek(uint16_t address) const override;
    void poke(uint16_t address, uint8_t value);
    // "4003  3E 05        LD   A,05" with symbols: a label line is not
    // included; operands that are a symbol's address show its name.
    std::string disassemble(uint16_t address, uint16_t* next = nullptr) const;
    // The address of the instruction count instructions before address,
    // found by disassembling forwards from further back.
    uint16_t instructionBefore(uint16_t address, int count) const;

  private:
    enum class Mode : uint8_t { Run, StepInto, StepOver, StepOut, RunTo, FrameEnd };

    bool beforeInstruction() override;
    bool memoryAccess(uint16_t address, uint8_t value, bool write) override;
    bool portAccess(uint16_t port, uint8_t value, bool write) override;

    bool watchHit(WatchSpace space, uint16_t address, uint8_t value, bool write);
    bool stopWith(StopReason reason, const Registers& registers, int id = 0);
    void startRunning(Mode mode);
    void updateObserver();
    void rebuildBreakpointMap();
    void traceInstruction(const Registers& registers);

    Machine& machine_;
    SymbolTable symbols_;
    std::vector<Breakpoint> breakpoints_;
    std::vector<Watchpoint> watchpoints_;
    std::vector<uint8_t> breakpointMap_; // one bit per address with an enabled breakpoint
    int nextId_ = 1;

    bool paused_ = false;
    Mode mode_ = Mode::Run;
    Stop stop_;
    // The first instruction after a resume does not stop at a breakpoint
    // on its own address again.
    bool leaving_ = false;
    int stepsTaken_ = 0;
    bool startedHalted_ = false;
    uint16_t targetPc_ = 0;
    uint16_t targetSp_ = 0;
    bool lastWasReturn_ = false;
    bool watchStopPending_ = false;

    size_t historyLength_ = 0;
    std::deque<HistoryEntry> history_;
    std::optional<RegisterTrace> trace_;
    bool tracing_ = false;
    uint32_t frames_ = 0;
    bool observing_ = false;
};

} // namespace kivrel::debugger
