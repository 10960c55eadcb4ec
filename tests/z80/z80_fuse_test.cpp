// SPDX-License-Identifier: GPL-3.0-or-later
// The FUSE emulator's Z80 instruction tests on the exact model: every case
// of tests.in is run on a flat 64 KB machine and its registers, internal
// state, memory and T-states are compared with tests.expected. The two files
// are not part of this repository; CMake passes the folder that holds them
// as KIVREL_CONFORMANCE_DIR.
//
// The files' conventions: memory starts as the repeated bytes DE AD BE EF
// before a case's own bytes are placed; a port read returns the high byte
// of the port address; a case runs whole instructions until its T-state
// count is reached; the expected memory lists the bytes that changed.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/clock.h"
#include "z80/z80.h"

namespace kivrel {
namespace {

struct FuseState {
    uint16_t af = 0, bc = 0, de = 0, hl = 0, af2 = 0, bc2 = 0, de2 = 0, hl2 = 0;
    uint16_t ix = 0, iy = 0, sp = 0, pc = 0, memptr = 0;
    unsigned i = 0, r = 0, iff1 = 0, iff2 = 0, im = 0, halted = 0, tstates = 0;
};

struct MemoryBlock {
    uint16_t address = 0;
    std::vector<uint8_t> bytes;
};

struct FuseCase {
    std::string name;
    FuseState before, after;
    std::vector<MemoryBlock> setup, changes;
};

void PrintTo(const FuseCase& c, std::ostream* os) {
    *os << c.name;
}

std::string describe(const FuseState& s) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "%04x %04x %04x %04x %04x %04x %04x %04x %04x %04x %04x %04x %04x / "
                  "%02x %02x %u %u %u %u %u",
                  s.af, s.bc, s.de, s.hl, s.af2, s.bc2, s.de2, s.hl2, s.ix, s.iy, s.sp, s.pc,
                  s.memptr, s.i, s.r, s.iff1, s.iff2, s.im, s.halted, s.tstates);
    return text;
}

// ---- reading the two files; anything malformed ends the reading ----

bool hexWord(const std::string& token, unsigned limit, unsigned& value) {
    if (token.empty() || token.size() > 4) return false;
    size_t used = 0;
    unsigned long v = 0;
    try {
        v = std::stoul(token, &used, 16);
    } catch (...) {
        return false;
    }
    if (used != token.size() || v > limit) return false;
    value = static_cast<unsigned>(v);
    return true;
}

bool readRegisters(const std::string& line1, const std::string& line2, FuseState& s) {
    std::istringstream words(line1);
    uint16_t* fields[] = {&s.af,  &s.bc, &s.de, &s.hl, &s.af2, &s.bc2,   &s.de2,
                          &s.hl2, &s.ix, &s.iy, &s.sp, &s.pc,  &s.memptr};
    for (uint16_t* field : fields) {
        std::string token;
        unsigned v;
        if (!(words >> token) || !hexWord(token, 0xFFFF, v)) return false;
        *field = static_cast<uint16_t>(v);
    }
    std::istringstream rest(line2);
    std::string i, r;
    if (!(rest >> i >> r >> s.iff1 >> s.iff2 >> s.im >> s.halted >> s.tstates)) return false;
    return hexWord(i, 0xFF, s.i) && hexWord(r, 0xFF, s.r) && s.iff1 <= 1 && s.iff2 <= 1 &&
           s.im <= 2 && s.halted <= 1 && s.tstates < 100000;
}

// "addr byte byte ... -1"; false for anything else.
bool readMemoryLine(const std::string& line, MemoryBlock& block) {
    std::istringstream words(line);
    std::string token;
    unsigned v;
    if (!(words >> token) || !hexWord(token, 0xFFFF, v)) return false;
    block.address = static_cast<uint16_t>(v);
    block.bytes.clear();
    while (words >> token) {
        if (token == "-1") return block.address + block.bytes.size() <= 0x10000;
        if (!hexWord(token, 0xFF, v)) return false;
        block.bytes.push_back(static_cast<uint8_t>(v));
    }
    return false;
}

bool nextLine(std::istream& in, std::string& line) {
    while (std::getline(in, line))
        if (!line.empty()) return true;
    return false;
}

std::vector<FuseCase> readInputs(const std::string& path) {
    std::vector<FuseCase> cases;
    std::ifstream in(path);
    std::string name;
    while (nextLine(in, name)) {
        FuseCase c;
        c.name = name;
        std::string line1, line2, line;
        if (!std::getline(in, line1) || !std::getline(in, line2) ||
            !readRegisters(line1, line2, c.before))
            return {};
        for (;;) {
            if (!std::getline(in, line)) return {};
            if (line == "-1") break;
            MemoryBlock block;
            if (!readMemoryLine(line, block)) return {};
            c.setup.push_back(block);
        }
        cases.push_back(std::move(c));
    }
    return cases;
}

// Fills in `after` and `changes` of the cases, matched by name in order.
bool readExpected(const std::string& path, std::vector<FuseCase>& cases) {
    std::ifstream in(path);
    for (FuseCase& c : cases) {
        std::string line;
        if (!nextLine(in, line) || line != c.name) return false;
        // Bus events (lines that start with a space) come first; they are
        // not compared: this interpreter counts whole instructions.
        do {
            if (!std::getline(in, line)) return false;
        } while (!line.empty() && line[0] == ' ');
        std::string line2;
        if (!std::getline(in, line2) || !readRegisters(line, line2, c.after)) return false;
        while (std::getline(in, line) && !line.empty()) {
            MemoryBlock block;
            if (!readMemoryLine(line, block)) return false;
            c.changes.push_back(block);
        }
    }
    return true;
}

std::string conformanceFile(const char* name) {
    return std::string(KIVREL_CONFORMANCE_DIR) + "/" + name;
}

const std::vector<FuseCase>& fuseCases() {
    static const std::vector<FuseCase> cases = [] {
        std::vector<FuseCase> read = readInputs(conformanceFile("tests.in"));
        if (!readExpected(conformanceFile("tests.expected"), read)) read.clear();
        return read;
    }();
    return cases;
}

// ---- the machine the cases run on ----

class FuseBus {
  public:
    explicit FuseBus(std::array<uint8_t, 65536>& ram) {
        for (int i = 0; i < 4; ++i)
            pages_.read[i] = pages_.write[i] = ram.data() + i * 0x4000;
    }
    const MemoryPages& memoryPages() const { return pages_; }
    uint8_t portRead(uint16_t port) { return static_cast<uint8_t>(port >> 8); }
    void portWrite(uint16_t, uint8_t) {}
    uint16_t jumpTarget(uint16_t pc) const { return pc; }
    void traceStep() {}
    void applyChainAction(uint8_t) {}

  private:
    MemoryPages pages_{};
};

// Cases that stop inside a repeating block instruction, whose expected
// flags and MEMPTR the files give as if the iteration had not repeated. The
// chip does otherwise (found after the files were made, and checked on real
// processors): an iteration that repeats takes flags 5 and 3 from the high
// byte of its own address, the block I/O forms also fold B into H and P/V,
// and MEMPTR is left at the instruction's address plus one. The values here
// follow those findings; everything else in these cases is compared as the
// files give it.
struct RepeatingBlockCase {
    const char* name;
    uint8_t f;
    uint16_t memptr;
};
constexpr RepeatingBlockCase kRepeatingBlockCases[] = {
    {"edb2_1", 0x00, 0x0001}, // INIR, B 0A->09, byte 0A: k 4B, no carry
    {"edb3_1", 0x03, 0x0001}, // OTIR, B 03->02, byte 9D: k 11A, carry, N
    {"edb9_2", 0xAF, 0x7A46}, // CPDR at 7A45: flags 5 and 3 from 7A
    {"edba_1", 0x00, 0x0001}, // INDR, B 06->05, byte 06: k A4, no carry
    {"edbb_1", 0x03, 0x0001}, // OTDR, B 04->03, byte B6: k 185, carry, N
};

FuseState expectedAfter(const FuseCase& c) {
    FuseState after = c.after;
    for (const RepeatingBlockCase& r : kRepeatingBlockCases) {
        if (c.name == r.name) {
            after.af = static_cast<uint16_t>((after.af & 0xFF00) | r.f);
            after.memptr = r.memptr;
        }
    }
    return after;
}

class FuseCaseTest : public ::testing::TestWithParam<FuseCase> {};

TEST_P(FuseCaseTest, RegistersMemoryAndTStates) {
    const FuseCase& c = GetParam();
    std::array<uint8_t, 65536> ram;
    for (size_t a = 0; a < ram.size(); a += 4) {
        ram[a] = 0xDE;
        ram[a + 1] = 0xAD;
        ram[a + 2] = 0xBE;
        ram[a + 3] = 0xEF;
    }
    for (const MemoryBlock& b : c.setup)
        for (size_t k = 0; k < b.bytes.size(); ++k)
            ram[b.address + k] = b.bytes[k];
    std::array<uint8_t, 65536> expectedRam = ram;
    for (const MemoryBlock& b : c.changes)
        for (size_t k = 0; k < b.bytes.size(); ++k)
            expectedRam[b.address + k] = b.bytes[k];

    FuseBus bus(ram);
    CycleCounters counters;
    Z80<FuseBus, Z80Model::Exact> cpu(bus, counters);
    cpu.reset();
    const FuseState& in = c.before;
    CpuState& s = cpu.state;
    s.a = static_cast<uint8_t>(in.af >> 8);
    s.f = static_cast<uint8_t>(in.af);
    s.bc = in.bc;
    s.de = in.de;
    s.hl = in.hl;
    s.af2 = in.af2;
    s.bc2 = in.bc2;
    s.de2 = in.de2;
    s.hl2 = in.hl2;
    s.ix = in.ix;
    s.iy = in.iy;
    s.sp = in.sp;
    s.pc = in.pc;
    s.i = static_cast<uint8_t>(in.i);
    s.r = static_cast<uint8_t>(in.r);
    s.rBit7 = static_cast<uint8_t>(in.r);
    s.im = static_cast<uint8_t>(in.im);
    s.cpuFlags = static_cast<uint16_t>((in.iff1 ? 0 : cpuflag::kInterruptsDisabled) |
                                       (in.halted ? cpuflag::kHalted : 0));
    CpuHiddenState hidden;
    hidden.memptr = in.memptr;
    hidden.iff2 = static_cast<uint8_t>(in.iff2);
    cpu.setHiddenState(hidden);

    uint32_t tstates = 0;
    while (tstates < in.tstates) {
        const uint32_t before = counters.cycleCount;
        cpu.stepInstruction();
        tstates += counters.cycleCount - before;
    }

    FuseState out;
    out.af = s.af();
    out.bc = s.bc;
    out.de = s.de;
    out.hl = s.hl;
    out.af2 = s.af2;
    out.bc2 = s.bc2;
    out.de2 = s.de2;
    out.hl2 = s.hl2;
    out.ix = s.ix;
    out.iy = s.iy;
    out.sp = s.sp;
    out.pc = s.pc;
    out.memptr = cpu.hiddenState().memptr;
    out.i = s.i;
    out.r = s.visibleR();
    out.iff1 = s.interruptsEnabled() ? 1 : 0;
    out.iff2 = cpu.hiddenState().iff2;
    out.im = s.im;
    out.halted = s.halted() ? 1 : 0;
    out.tstates = tstates;
    EXPECT_EQ(describe(out), describe(expectedAfter(c)));
    for (size_t a = 0; a < ram.size(); ++a) {
        if (ram[a] != expectedRam[a]) {
            ADD_FAILURE() << "memory differs first at " << std::hex << a << ": " << int(ram[a])
                          << " instead of " << int(expectedRam[a]);
            break;
        }
    }
}

// Without the suite's files there is no case to run.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(FuseCaseTest);
INSTANTIATE_TEST_SUITE_P(Fuse, FuseCaseTest, ::testing::ValuesIn(fuseCases()),
                         [](const ::testing::TestParamInfo<FuseCase>& info) {
                             return info.param.name;
                         });

TEST(FuseFiles, AreReadWhole) {
    if (std::string(KIVREL_CONFORMANCE_DIR).empty())
        GTEST_SKIP() << "no KIVREL_CONFORMANCE_DIR: the FUSE tests are not run";
    // Every one of the files' cases, or none when they cannot be read.
    EXPECT_GT(fuseCases().size(), 1000u);
}

} // namespace
} // namespace kivrel
