// SPDX-License-Identifier: GPL-3.0-or-later
// Files in the program directory: printer capture, data output and trace.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "frontend/data_output.h"
#include "support/test_machine.h"

namespace kivrel {
namespace {

// While it lives, no file may grow: writes fail (EFBIG) as on a full disk.
class NoFileGrowth {
  public:
    // A soft file-size limit of zero makes any write that extends a file fail. SIGXFSZ must be
    // ignored, because by default that signal would end the test process instead of letting the
    // write return EFBIG. The hard limit is kept so the destructor can raise the soft limit again.
    NoFileGrowth() {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        signal_ = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit none{0, saved_.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &none);
    }
    // Puts back the saved limit and signal handler, so later tests can write files again.
    ~NoFileGrowth() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, signal_);
    }

  private:
    rlimit saved_{};
    void (*signal_)(int) = nullptr;
};

namespace fs = std::filesystem;

// Reads the file as bytes, so carriage returns and zero bytes come back unchanged.
std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A machine whose printer and trace go to the front-end's numbered files.
class OutputFilesTest : public ::testing::Test {
  protected:
    // The machine is the last member built, so the printer and trace handed to it through
    // services() already exist. The reset puts the machine in a known state for each test.
    OutputFilesTest() : m(services()) { m->resetMachine(); }
    test::TestServices services() {
        test::TestServices s;
        s.printer = &printer;
        s.trace = &trace;
        return s;
    }
    Machine& machine() { return *m.machine; }

    test::TempDir dir;
    // The failure tests reassign this after the printer and trace are built, and expect both to
    // use the new folder.
    std::string programDir = dir.path();
    RecordingUserInterface ui;
    PrinterCapture printer{programDir, ui};
    TraceFiles trace{programDir, ui};
    DataOutput dataOutput{programDir, ui};
    test::TestMachine m;
};

// ---------------------------------------------------------------- printer

TEST_F(OutputFilesTest, PrinterCapture) {
    // With capture off, a write to port 0x22 creates no file, and a read of the port returns zero.
    m->portWrite(0x22, 0x41); // capture off: nothing happens
    EXPECT_TRUE(fs::is_empty(dir.path()));
    EXPECT_EQ(m->portRead(0x22), 0x00);

    ASSERT_TRUE(printer.toggle());
    // The zero byte is expected to be dropped: five bytes written leave four in the file.
    for (uint8_t b : {0x41, 0x00, 0x42, 0x0D, 0x0A})
        m->portWrite(0x22, b);
    EXPECT_EQ(readText(dir.file("PRINTER.000")), "AB\r\n"); // each byte reaches the file at once
    // toggle returns whether capture is now on, so this second call closes PRINTER.000.
    EXPECT_FALSE(printer.toggle());
    m->resetMachine(); // resets leave the capture alone
    EXPECT_TRUE(printer.toggle());
    EXPECT_TRUE(printer.active());
    // Both close and toggle end a capture, and each new capture takes the next number.
    printer.close();
    EXPECT_TRUE(printer.toggle());
    printer.close();
    EXPECT_TRUE(fs::exists(dir.file("PRINTER.001")));
    EXPECT_TRUE(fs::exists(dir.file("PRINTER.002")));
    EXPECT_TRUE(ui.errors.empty());

    // After 255, the number wraps to 0 for the next capture.
    printer.fileNumber = 255;
    EXPECT_TRUE(printer.toggle());
    printer.close();
    EXPECT_TRUE(fs::exists(dir.file("PRINTER.255")));
    EXPECT_EQ(printer.fileNumber, 0);
}

TEST_F(OutputFilesTest, PrinterFailures) {
    // The folder does not exist, so the file cannot be opened: one message is shown, capture stays
    // off and the number is not used up.
    programDir = dir.file("missing/");
    EXPECT_FALSE(printer.toggle());
    EXPECT_EQ(ui.errors, std::vector<std::string>{"プリンターファイルに保存できません。"});
    EXPECT_FALSE(printer.active());
    EXPECT_EQ(printer.fileNumber, 0);

    // A capture whose writes fail ends without a message.
    programDir = dir.path();
    ASSERT_TRUE(printer.toggle());
    // The limit is installed after the file is open, so only the write fails. The error count
    // stays at the one left by the missing folder.
    const NoFileGrowth full;
    m->portWrite(0x22, 0x41);
    EXPECT_FALSE(printer.active());
    EXPECT_EQ(ui.errors.size(), 1u);
}

// ---------------------------------------------------------------- data output

TEST_F(OutputFilesTest, DataOutputFiles) {
    CpuState& s = m->cpu.state;
    s.pc = 0x1234;
    s.a = 0xAB;
    s.f = 0xCD;
    s.bc = 0x0102;
    s.de = 0x0304;
    s.hl = 0xBEEF;
    s.ix = 0x1111;
    s.iy = 0x2222;
    s.sp = 0xFFF0;
    s.af2 = 0x3333;
    s.bc2 = 0x4444;
    s.de2 = 0x5555;
    s.hl2 = 0x6666;
    s.im = 2;
    m->memory.ram()[0x0000] = 0x5A; // RAM under the ROM
    m->video.cram()[4095] = 0x77;
    m->video.gram()[0] = 0x88;
    m->video.pcg()[2047] = 0x99;

    ASSERT_TRUE(dataOutput.write(machine().debug()));
    // Register pairs are written in lower-case hex, with a blank line before IM, whose value is
    // padded to two places.
    EXPECT_EQ(readText(dir.file("Z80REG.000")),
              "PC = 1234\nAF = abcd\nBC = 0102\nDE = 0304\nHL = beef\nIX = 1111\nIY = 2222\n"
              "SP = fff0\nAF'= 3333\nBC'= 4444\nDE'= 5555\nHL'= 6666\n\nIM =  2\n");
    const std::pair<const char*, size_t> sizes[] = {
        {"Z80CRAM.000", 4096}, {"Z80GRAM.000", 32768}, {"Z80RAM.000", 65536}, {"Z80PCG.000", 2048}};
    for (const auto& [name, size] : sizes)
        EXPECT_EQ(fs::file_size(dir.file(name)), size) << name;
    EXPECT_EQ(readText(dir.file("Z80RAM.000"))[0], 0x5A);
    EXPECT_EQ(static_cast<uint8_t>(readText(dir.file("Z80CRAM.000"))[4095]), 0x77);
    EXPECT_EQ(static_cast<uint8_t>(readText(dir.file("Z80GRAM.000"))[0]), 0x88);
    EXPECT_EQ(static_cast<uint8_t>(readText(dir.file("Z80PCG.000"))[2047]), 0x99);

    ASSERT_TRUE(dataOutput.write(machine().debug()));
    EXPECT_TRUE(fs::exists(dir.file("Z80PCG.001")));
    // The 257th output wraps back to 000.
    dataOutput.dumpNumber = 255;
    ASSERT_TRUE(dataOutput.write(machine().debug()));
    EXPECT_TRUE(fs::exists(dir.file("Z80RAM.255")));
    EXPECT_EQ(dataOutput.dumpNumber, 0);
    EXPECT_TRUE(ui.errors.empty());
}

TEST_F(OutputFilesTest, DataOutputStopsAtAFileThatCannotBeCreated) {
    // REG and CRAM are written before GRAM, and RAM after it. A directory with the GRAM file's
    // name stops the output at that point, keeping the earlier files and writing none of the later
    // ones.
    fs::create_directory(dir.file("Z80GRAM.000")); // in the way of the GRAM file
    EXPECT_FALSE(dataOutput.write(machine().debug()));
    EXPECT_EQ(ui.errors, std::vector<std::string>{"GRAMファイルに保存できません。"});
    EXPECT_TRUE(fs::exists(dir.file("Z80REG.000")));
    EXPECT_TRUE(fs::exists(dir.file("Z80CRAM.000")));
    EXPECT_FALSE(fs::exists(dir.file("Z80RAM.000")));
    EXPECT_EQ(dataOutput.dumpNumber, 0); // the same number next time

    // When a single file is blocked, the one message shown names that file.
    const std::pair<const char*, const char*> blocked[] = {
        {"Z80REG.000", "Z80ファイルに保存できません。"},
        {"Z80CRAM.000", "CRAMファイルに保存できません。"},
        {"Z80RAM.000", "RAMファイルに保存できません。"},
        {"Z80PCG.000", "PCGファイルに保存できません。"},
    };
    for (const auto& [name, message] : blocked) {
        // Clearing the folder removes the files and the blocker of the last round, so each output
        // tries number 000 again.
        fs::remove_all(dir.path());
        fs::create_directories(dir.file(name));
        ui.errors.clear();
        EXPECT_FALSE(dataOutput.write(machine().debug()));
        EXPECT_EQ(ui.errors, std::vector<std::string>{message});
    }
}

// ---------------------------------------------------------------- trace

TEST_F(OutputFilesTest, TraceOfAProgram) {
    m.bootProgram(KIVREL_Z80_DIR "/trace_program.bin");
    ASSERT_TRUE(trace.start(machine()));
    EXPECT_TRUE(m->cpu.tracing());
    m->runFrame();
    trace.stop(machine());
    EXPECT_FALSE(m->cpu.tracing());
    const std::string text = readText(dir.file("Z80TRACE.000"));
    // A JR that jumps to itself is logged each time it runs, so the loop's address repeats.
    const std::string start =
        "0000 EI\n0001 NOP\n0002 XOR  A\n0003 OUT  (1C),A\n0005 NOP\n0006 DI\n"
        "0007 LD   BC,1234\n000A JR   000A\n000A JR   000A\n";
    EXPECT_EQ(text.substr(0, start.size()), start);
    // Every instruction of the frame is there: a JR takes 12 cycles.
    const size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
    // A frame spent almost wholly in that 12-cycle loop gives about cyclesPerFrame / 12 lines. The
    // margin of 10 covers the instructions before the loop.
    EXPECT_GT(lines, m->timing.cyclesPerFrame / 12 - 10);
    EXPECT_LT(lines, m->timing.cyclesPerFrame / 12 + 10);

    // Nothing more is written once the trace is off.
    m->runFrame();
    EXPECT_EQ(readText(dir.file("Z80TRACE.000")).size(), text.size());
}

TEST_F(OutputFilesTest, TraceFilesAreNumbered) {
    // Each pair of toggles opens and closes one file. The two rounds use 000 and 001 and leave 2
    // for the next trace.
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(trace.toggle(machine()));
        EXPECT_FALSE(trace.toggle(machine()));
    }
    EXPECT_TRUE(fs::exists(dir.file("Z80TRACE.000")));
    EXPECT_TRUE(fs::exists(dir.file("Z80TRACE.001")));
    EXPECT_EQ(trace.traceNumber, 2);
}

TEST_F(OutputFilesTest, TraceFailures) {
    // As with the printer, a missing folder shows one message, leaves the CPU's trace hook off and
    // does not use up a number.
    programDir = dir.file("missing/");
    EXPECT_FALSE(trace.start(machine()));
    EXPECT_EQ(ui.errors, std::vector<std::string>{"トレースファイルに保存できません。"});
    EXPECT_FALSE(trace.on());
    EXPECT_FALSE(m->cpu.tracing());
    EXPECT_EQ(trace.traceNumber, 0);

    // A trace whose writes fail ends silently and switches the hook off.
    programDir = dir.path();
    m.bootProgram(KIVREL_Z80_DIR "/trace_program.bin");
    ASSERT_TRUE(trace.start(machine()));
    // With no room for the file to grow, a trace write during the frame fails. The error count
    // stays at the one left by the missing folder.
    const NoFileGrowth full;
    m->runFrame();
    EXPECT_FALSE(trace.on());
    EXPECT_FALSE(m->cpu.tracing());
    EXPECT_EQ(ui.errors.size(), 1u);
}

} // namespace
} // namespace kivrel
