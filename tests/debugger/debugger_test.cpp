// SPDX-License-Identifier: GPL-3.0-or-later
// The debugger on a whole machine: a test program run as the system ROM,
// stopped by breakpoints, watchpoints and steps; and the built-in ROM's
// start-up run with and without the debugger watching, which must give the
// same machine.
#include <gtest/gtest.h>

#include "debugger/debugger.h"
#include "rom/builtin_rom.h"
#include "support/test_machine.h"

namespace kivrel::debugger {
namespace {

const std::string kProgram = std::string(KIVREL_Z80_DIR) + "/debug_target.bin";
const std::string kLabels = std::string(KIVREL_Z80_DIR) + "/debug_target.lbl";

class DebuggerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        tm.bootProgram(kProgram);
        std::string error;
        ASSERT_TRUE(debugger.symbols().loadFile(kLabels, error)) << error;
    }

  public:
    uint16_t symbol(const char* name) {
        const auto address = debugger.symbols().address(name);
        EXPECT_TRUE(address) << name;
        return address.value_or(0);
    }

  protected:
    // Runs frames until the debugger stops (at most a few frames).
    bool runUntilStop(int frames = 5) {
        for (int i = 0; i < frames; ++i)
            if (debugger.runFrame().stopped) return true;
        return false;
    }

    test::TestMachine tm;
    Debugger debugger{*tm.machine};
};

TEST_F(DebuggerTest, BreakpointStopsBeforeTheInstructionAndContinuePassesIt) {
    const int id = debugger.addBreakpoint(symbol("after_call"));
    ASSERT_TRUE(runUntilStop());
    EXPECT_TRUE(debugger.paused());
    EXPECT_TRUE(tm.machine->debug().midFrame());
    EXPECT_EQ(debugger.lastStop().reason, StopReason::Breakpoint);
    EXPECT_EQ(debugger.lastStop().id, id);
    const Registers r = debugger.registers();
    EXPECT_EQ(r.pc, symbol("after_call"));
    EXPECT_EQ(r.af >> 8, 0x0A); // DOUBLE has run, the store has not
    EXPECT_EQ(tm.machine->debug().peekRam(0x9000), 0x00);
    EXPECT_EQ(debugger.describeStop(), "breakpoint 1 at 0105 after_call");

    // Paused: frames run nothing.
    EXPECT_FALSE(debugger.runFrame().ran);
    debugger.resume();
    EXPECT_FALSE(runUntilStop()); // nothing stops it again; the program halts
    EXPECT_EQ(tm.machine->debug().peekRam(0x9000), 0x0A);
    EXPECT_EQ(debugger.breakpoints().front().hits, 1u);
}

TEST_F(DebuggerTest, ConditionDecidesWhetherABreakpointStops) {
    std::string error;
    auto condition = Expression::parse("C==3", &debugger.symbols(), error);
    ASSERT_TRUE(condition) << error;
    debugger.addBreakpoint(symbol("count") + 1, std::move(*condition)); // after INC C
    ASSERT_TRUE(runUntilStop());
    EXPECT_EQ(debugger.registers().bc & 0xFF, 3);
}

// One table for the ways of stopping: each case sets its stop up at a
// breakpoint at `from`, and the machine must then stop at `to` for `reason`.
TEST_F(DebuggerTest, StepsWatchpointsAndRunTo) {
    struct Case {
        const char* name;
        const char* from;
        void (*start)(Debugger&, DebuggerTest&);
        const char* to;
        StopReason reason;
    };
    const Case cases[] = {
        {"step into a CALL", "main+2", [](Debugger& d, DebuggerTest&) { d.stepInto(); }, "double",
         StopReason::Step},
        {"step over a CALL", "main+2", [](Debugger& d, DebuggerTest&) { d.stepOver(); },
         "after_call", StopReason::Step},
        {"step over an RST", "after_write", [](Debugger& d, DebuggerTest&) { d.stepOver(); },
         "after_rst", StopReason::Step},
        {"step over DJNZ", "spin", [](Debugger& d, DebuggerTest&) { d.stepOver(); }, "after_spin",
         StopReason::Step},
        {"step out of DOUBLE", "double", [](Debugger& d, DebuggerTest&) { d.stepOut(); },
         "after_call", StopReason::Step},
        {"run to", "main", [](Debugger& d, DebuggerTest& t) { d.runTo(t.symbol("after_read")); },
         "after_read", StopReason::RunTo},
        {"memory write watch", "main",
         [](Debugger& d, DebuggerTest&) {
             d.addWatchpoint(WatchSpace::Memory, WatchAccess::Write, 0x9000, 0x9000);
             d.resume();
         },
         "after_write", StopReason::Watchpoint},
        {"memory read watch", "main",
         [](Debugger& d, DebuggerTest& t) {
             d.addWatchpoint(WatchSpace::Memory, WatchAccess::Read, t.symbol("source"),
                             t.symbol("source"));
             d.resume();
         },
         "after_read", StopReason::Watchpoint},
        {"port write watch", "main",
         [](Debugger& d, DebuggerTest&) {
             d.addWatchpoint(WatchSpace::Port, WatchAccess::Write, 0x40, 0x40);
             d.resume();
         },
         "after_out", StopReason::Watchpoint},
        {"port read watch", "main",
         [](Debugger& d, DebuggerTest&) {
             d.addWatchpoint(WatchSpace::Port, WatchAccess::Read, 0x40, 0x40);
             d.resume();
         },
         "after_in", StopReason::Watchpoint},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tm.bootProgram(kProgram);
        debugger.removeAll();
        std::string error;
        const auto from = parseAddress(c.from, &debugger.symbols(), error);
        ASSERT_TRUE(from) << error;
        const int fromId = debugger.addBreakpoint(*from);
        debugger.resume();
        ASSERT_TRUE(runUntilStop());
        ASSERT_EQ(debugger.registers().pc, *from);
        debugger.remove(fromId);
        c.start(debugger, *this);
        ASSERT_TRUE(runUntilStop());
        EXPECT_EQ(debugger.lastStop().reason, c.reason);
        EXPECT_EQ(debugger.registers().pc, symbol(c.to));
    }
}

TEST_F(DebuggerTest, WatchpointReportsTheAccess) {
    debugger.addWatchpoint(WatchSpace::Memory, WatchAccess::Any, 0x9000, 0x90FF);
    ASSERT_TRUE(runUntilStop());
    const Stop& stop = debugger.lastStop();
    EXPECT_EQ(stop.access, WatchAccess::Write);
    EXPECT_EQ(stop.address, 0x9000);
    EXPECT_EQ(stop.value, 0x0A);
    EXPECT_EQ(debugger.describeStop(),
              "watchpoint 1: write memory 9000 <- 0A, stopped at 0108 after_write");
    // The RST routine's INC (HL) reads and writes RSTCOUNT: the read is reported.
    debugger.resume();
    ASSERT_TRUE(runUntilStop());
    EXPECT_EQ(debugger.lastStop().access, WatchAccess::Read);
    EXPECT_EQ(debugger.lastStop().address, 0x9001);
}

TEST_F(DebuggerTest, TheKnownBugIsFoundByABreakAtTheEnd) {
    debugger.addBreakpoint(symbol("finish"));
    debugger.setHistoryLength(8);
    ASSERT_TRUE(runUntilStop());
    EXPECT_EQ(tm.machine->debug().peekRam(0x9002), 0x0A); // 1+2+3+4: the fifth byte is missed
    // The history ends with the instruction before the break.
    ASSERT_FALSE(debugger.history().empty());
    EXPECT_EQ(debugger.history().back().registers.pc, static_cast<uint16_t>(symbol("finish") - 3));
    EXPECT_EQ(debugger.history().size(), 8u);
}

TEST_F(DebuggerTest, DisassemblyShowsSymbols) {
    EXPECT_EQ(debugger.disassemble(symbol("main") + 2), "0102 CD 25 01    CALL double");
    uint16_t next = 0;
    EXPECT_EQ(debugger.disassemble(symbol("count") + 2, &next), "011A FE 05       CP   05");
    EXPECT_EQ(next, 0x011C);
    EXPECT_EQ(debugger.instructionBefore(symbol("after_call"), 2), symbol("main"));
}

TEST_F(DebuggerTest, RegistersAreSetAtAStop) {
    debugger.addBreakpoint(symbol("after_call"));
    ASSERT_TRUE(runUntilStop());
    Registers r = debugger.registers();
    r.af = 0x3300;
    debugger.setRegisters(r);
    debugger.removeAll();
    debugger.resume();
    runUntilStop();
    EXPECT_EQ(tm.machine->debug().peekRam(0x9000), 0x33);
}

TEST_F(DebuggerTest, RegisterTraceBetweenTwoAddresses) {
    std::vector<std::string> lines;
    Debugger::RegisterTrace trace;
    trace.output = [&lines](const std::string& line) { lines.push_back(line); };
    trace.startPc = symbol("double");
    trace.stopPc = symbol("after_call");
    debugger.setRegisterTrace(trace);
    runUntilStop();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].substr(0, 25), "0125 87          ADD  A,A");
    EXPECT_NE(lines[0].find("AF=05"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1].substr(0, 21), "0126 C9          RET ");
}

// The debugger's single steps run the machine exactly as its own slices
// do: the built-in ROM's start-up, with the observer watching every
// instruction and the machine stopped and resumed in the middle of frames,
// ends in the same state as a plain run.
TEST(DebuggerExactness, StoppedAndResumedFramesMatchAPlainRun) {
    const auto image = builtinSystemRom();
    const std::vector<uint8_t> rom(image.begin(), image.end());
    for (const bool exact : {false, true}) {
        SCOPED_TRACE(exact ? "exact model" : "default model");
        test::TestMachine plain;
        test::TestMachine watched;
        for (test::TestMachine* tm : {&plain, &watched}) {
            MachineOptions options = tm->machine->options();
            options.exactCpu = exact;
            tm->machine->setOptions(options);
            tm->bootRom(rom);
        }
        Debugger debugger(*watched.machine);
        debugger.setHistoryLength(16);
        debugger.addWatchpoint(WatchSpace::Port, WatchAccess::Any, 0x30,
                               0x34); // the disk controller

        constexpr int kFrames = 40;
        int stops = 0;
        for (int frame = 0; frame < kFrames; ++frame) {
            plain.machine->runFrame();
            for (;;) {
                const Debugger::FrameRun run = debugger.runFrame();
                if (!run.stopped) break;
                ++stops;
                debugger.resume();
            }
        }
        EXPECT_GT(stops, 5);
        EXPECT_EQ(plain.machine->saveState(), watched.machine->saveState());
        // The built-in ROM has reached its monitor on both models.
        EXPECT_EQ(plain.machine->debug().peek(0x0121), 0xC3);
    }
}

} // namespace
} // namespace kivrel::debugger
