// Files in the program directory: printer capture, data output and trace.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/test_machine.h"

namespace kivrel {
namespace {

namespace fs = std::filesystem;

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class OutputFilesTest : public ::testing::Test {
  protected:
    OutputFilesTest() {
        m->programDir = dir.path();
        m->resetMachine();
    }
    test::TempDir dir;
    test::TestMachine m;
};

// ---------------------------------------------------------------- printer

TEST_F(OutputFilesTest, PrinterCapture) {
    m->portWrite(0x22, 0x41); // capture off: nothing happens
    EXPECT_TRUE(fs::is_empty(dir.path()));
    EXPECT_EQ(m->portRead(0x22), 0x00);

    ASSERT_TRUE(m->printer.toggleCapture(m->programDir, m->ui()));
    for (uint8_t b : {0x41, 0x00, 0x42, 0x0D, 0x0A})
        m->portWrite(0x22, b);
    EXPECT_EQ(readText(dir.file("PRINTER.000")), "AB\r\n"); // each byte reaches the file at once
    EXPECT_FALSE(m->printer.toggleCapture(m->programDir, m->ui()));
    m->resetMachine(); // resets leave the capture alone
    EXPECT_TRUE(m->printer.toggleCapture(m->programDir, m->ui()));
    EXPECT_TRUE(m->printer.active());
    m->printer.closeCapture();
    EXPECT_TRUE(m->printer.toggleCapture(m->programDir, m->ui()));
    m->printer.closeCapture();
    EXPECT_TRUE(fs::exists(dir.file("PRINTER.001")));
    EXPECT_TRUE(fs::exists(dir.file("PRINTER.002")));
    EXPECT_TRUE(m.ui.errors.empty());

    m->printer.printerFileNumber = 255;
    EXPECT_TRUE(m->printer.toggleCapture(m->programDir, m->ui()));
    m->printer.closeCapture();
    EXPECT_TRUE(fs::exists(dir.file("PRINTER.255")));
    EXPECT_EQ(m->printer.printerFileNumber, 0);
}

TEST_F(OutputFilesTest, PrinterFailures) {
    m->programDir = dir.file("missing/");
    EXPECT_FALSE(m->printer.toggleCapture(m->programDir, m->ui()));
    EXPECT_EQ(m.ui.errors, std::vector<std::string>{"プリンターファイルに保存できません。"});
    EXPECT_FALSE(m->printer.active());
    EXPECT_EQ(m->printer.printerFileNumber, 0);

    // A capture whose writes fail ends without a message.
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    m->programDir = dir.path();
    fs::create_symlink("/dev/full", dir.file("PRINTER.000"));
    ASSERT_TRUE(m->printer.toggleCapture(m->programDir, m->ui()));
    m->portWrite(0x22, 0x41);
    EXPECT_FALSE(m->printer.active());
    EXPECT_EQ(m.ui.errors.size(), 1u);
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

    ASSERT_TRUE(m->dataOutput.write());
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

    ASSERT_TRUE(m->dataOutput.write());
    EXPECT_TRUE(fs::exists(dir.file("Z80PCG.001")));
    // The 257th output wraps back to 000.
    m->dataOutput.dumpNumber = 255;
    ASSERT_TRUE(m->dataOutput.write());
    EXPECT_TRUE(fs::exists(dir.file("Z80RAM.255")));
    EXPECT_EQ(m->dataOutput.dumpNumber, 0);
    EXPECT_TRUE(m.ui.errors.empty());
}

TEST_F(OutputFilesTest, DataOutputStopsAtAFileThatCannotBeCreated) {
    fs::create_directory(dir.file("Z80GRAM.000")); // in the way of the GRAM file
    EXPECT_FALSE(m->dataOutput.write());
    EXPECT_EQ(m.ui.errors, std::vector<std::string>{"GRAMファイルに保存できません。"});
    EXPECT_TRUE(fs::exists(dir.file("Z80REG.000")));
    EXPECT_TRUE(fs::exists(dir.file("Z80CRAM.000")));
    EXPECT_FALSE(fs::exists(dir.file("Z80RAM.000")));
    EXPECT_EQ(m->dataOutput.dumpNumber, 0); // the same number next time

    const std::pair<const char*, const char*> blocked[] = {
        {"Z80REG.000", "Z80ファイルに保存できません。"},
        {"Z80CRAM.000", "CRAMファイルに保存できません。"},
        {"Z80RAM.000", "RAMファイルに保存できません。"},
        {"Z80PCG.000", "PCGファイルに保存できません。"},
    };
    for (const auto& [name, message] : blocked) {
        fs::remove_all(dir.path());
        fs::create_directories(dir.file(name));
        m.ui.errors.clear();
        EXPECT_FALSE(m->dataOutput.write());
        EXPECT_EQ(m.ui.errors, std::vector<std::string>{message});
    }
}

// ---------------------------------------------------------------- trace

TEST_F(OutputFilesTest, TraceOfAProgram) {
    m.bootProgram(KIVREL_Z80_DIR "/trace_program.bin");
    ASSERT_TRUE(m->trace.start());
    EXPECT_TRUE(m->cpu.tracing());
    m->runFrame();
    m->trace.stop();
    EXPECT_FALSE(m->cpu.tracing());
    const std::string text = readText(dir.file("Z80TRACE.000"));
    const std::string start =
        "0000 EI\n0001 NOP\n0002 XOR  A\n0003 OUT  (1C),A\n0005 NOP\n0006 DI\n"
        "0007 LD   BC,1234\n000A JR   000A\n000A JR   000A\n";
    EXPECT_EQ(text.substr(0, start.size()), start);
    // Every instruction of the frame is there: a JR takes 12 cycles.
    const size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
    EXPECT_GT(lines, m->timing.cyclesPerFrame / 12 - 10);
    EXPECT_LT(lines, m->timing.cyclesPerFrame / 12 + 10);

    // Nothing more is written once the trace is off.
    m->runFrame();
    EXPECT_EQ(readText(dir.file("Z80TRACE.000")).size(), text.size());
}

TEST_F(OutputFilesTest, TraceFilesAreNumbered) {
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(m->trace.toggle());
        EXPECT_FALSE(m->trace.toggle());
    }
    EXPECT_TRUE(fs::exists(dir.file("Z80TRACE.000")));
    EXPECT_TRUE(fs::exists(dir.file("Z80TRACE.001")));
    EXPECT_EQ(m->trace.traceNumber, 2);
}

TEST_F(OutputFilesTest, TraceFailures) {
    m->programDir = dir.file("missing/");
    EXPECT_FALSE(m->trace.start());
    EXPECT_EQ(m.ui.errors, std::vector<std::string>{"トレースファイルに保存できません。"});
    EXPECT_FALSE(m->trace.on());
    EXPECT_FALSE(m->cpu.tracing());
    EXPECT_EQ(m->trace.traceNumber, 0);

    // A trace whose writes fail ends silently and switches the hook off.
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    m->programDir = dir.path();
    fs::create_symlink("/dev/full", dir.file("Z80TRACE.000"));
    m.bootProgram(KIVREL_Z80_DIR "/trace_program.bin");
    ASSERT_TRUE(m->trace.start());
    m->runFrame();
    EXPECT_FALSE(m->trace.on());
    EXPECT_FALSE(m->cpu.tracing());
    EXPECT_EQ(m.ui.errors.size(), 1u);
}

} // namespace
} // namespace kivrel
