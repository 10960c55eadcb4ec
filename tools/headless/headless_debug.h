// SPDX-License-Identifier: GPL-3.0-or-later
// The headless runner's debugging options, for scripted tests of SMC-777
// programs: a program loaded into memory without a disk, symbols,
// breakpoints, watchpoints, run-until, expectations on memory and on the
// text screen, a trace with registers, the instruction history and the GDB
// remote protocol server.
//
// Exit statuses: a break (--break) that was not reached or an expectation
// that does not hold gives 3; the run's other outcomes are as without them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "debugger/debugger.h"
#include "frontend/session.h"

namespace kivrel::debugger {
class GdbServer;
}

namespace kivrel::headless {

struct DebugOptions {
    struct Load {
        std::string path;
        std::string address; // resolved once the symbols are read
    };
    std::vector<Load> loads;               // --load-bin FILE@ADDR
    std::string entry;                     // --entry ADDR
    uint32_t loadFrame = 30;               // --load-frame N
    std::vector<std::string> symbols;      // --symbols FILE
    std::vector<std::string> breaks;       // --break "ADDR [if COND]"
    std::vector<std::string> watches;      // --watch [r|w|rw:]FIRST[-LAST] [if COND]
    std::vector<std::string> portWatches;  // --watch-port, the same for ports
    std::string untilPc;                   // --until-pc ADDR
    std::vector<std::string> expectMemory; // --expect-mem ADDR=HEXBYTES
    std::vector<std::string> expectText;   // --expect-text ROW,COL,TEXT
    std::string traceRegistersPath;        // --trace-regs FILE
    std::string traceFrom;                 // --trace-from ADDR or @FRAME
    std::string traceTo;                   // --trace-to ADDR or @FRAME
    uint32_t history = 0;                  // --history N
    int gdbPort = -1;                      // --gdb PORT

    bool needsDebugger() const;
};

// Parses argv[i] (and its value) when it is one of these options: 1 when
// taken, 0 when not one of them, -1 on error (message in error).
int parseDebugOption(int argc, char** argv, int& i, DebugOptions& options, std::string& error);
std::string debugUsageText();

// The runner's side of the debugger: loads, points and checks.
class HeadlessDebug final : public FrameRunner {
  public:
    explicit HeadlessDebug(const DebugOptions& options);
    ~HeadlessDebug();

    // Sets the debugger up on the session's machine; false with a message
    // on standard error for a file that cannot be read or a bad address.
    bool start(Session& session);
    // Before each frame: the program loads at their frame.
    void beforeFrame(uint32_t frame);
    // The run should end: a break or run-until was reached, or the GDB
    // client detached or killed the target.
    bool finished() const { return finished_; }
    // With --gdb the run lasts as long as the client stays.
    bool servesGdb() const;
    // Waits for the GDB client while the machine is paused for it.
    void serveGdb();
    // After the run: the break line or its absence, the expectations and
    // the history; false when one of them failed (exit status 3).
    bool finish();

    bool runMachineFrame() override;

  private:
    bool parseAddress(const std::string& text, uint16_t& address, const char* option);
    void reportStop();
    // Whether the built-in ROM's call table is where the processor reads.
    bool builtinMonitorIn() const;

    // The built-in ROM's MONITOR entry in its call table.
    static constexpr uint16_t kBuiltinMonitorEntry = 0x0121;

    const DebugOptions& options_;
    Machine* machine_ = nullptr;
    std::unique_ptr<debugger::Debugger> debugger_;
    std::unique_ptr<debugger::GdbServer> gdb_;
    std::vector<std::pair<uint16_t, std::vector<uint8_t>>> programs_;
    std::optional<uint16_t> entry_;
    std::optional<uint16_t> untilPc_;
    std::vector<int> breakIds_;
    bool breakReached_ = false;
    bool finished_ = false;
    bool loaded_ = false;
    std::FILE* traceFile_ = nullptr;
};

} // namespace kivrel::headless
