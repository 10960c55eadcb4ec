// kivrel-headless's debugging options as a script of tests uses them: a
// program loaded without a disk, breaks and expectations that set the exit
// status, and a register trace between two addresses.
#include <gtest/gtest.h>

#include <fstream>

#include "support/test_machine.h"

namespace kivrel {
namespace {

const std::string kProgram = std::string(KIVREL_Z80_DIR) + "/debug_program.bin";
const std::string kLabels = std::string(KIVREL_Z80_DIR) + "/debug_program.lbl";

test::CommandResult runProgram(const std::string& options) {
    return test::runCommand(std::string(KIVREL_HEADLESS) + " --load-bin " + kProgram +
                            "@4000 --symbols " + kLabels + " --frames 60 " + options);
}

TEST(HeadlessDebug, BreaksAndExpectationsSetTheExitStatus) {
    struct Case {
        const char* options;
        int status;
        const char* printed; // part of the output, or empty
    };
    const Case cases[] = {
        {"--expect-mem F000=05 --expect-text '3,16,DEBUG OK'", 0, ""},
        {"--break stored", 0, "PC=4014"},
        {"--break 'count if B==3'", 0, "BC=03"},
        {"--break never", 3, "reached"},
        {"--expect-mem F000=06", 3, "F000"},
        {"--expect-text '3,16,DEBUG NO'", 3, "DEBUG OK"},
        {"--watch F000", 0, "F000"},
        {"--break nosuchname", 1, "nosuchname"},
        {"--break 'done if (A=='", 1, "missing"},
    };
    for (const Case& c : cases) {
        const test::CommandResult r = runProgram(c.options);
        EXPECT_EQ(r.status, c.status) << c.options << "\n" << r.output;
        EXPECT_NE(r.output.find(c.printed), std::string::npos) << c.options << "\n" << r.output;
    }
}

TEST(HeadlessDebug, UntilPcEndsTheRunThere) {
    const test::CommandResult r =
        runProgram("--until-pc stored --expect-mem F000=00 --history 3");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("JR"), std::string::npos) << r.output; // the loop's last jump
}

TEST(HeadlessDebug, RegisterTraceFromOneAddressToAnother) {
    test::TempDir dir;
    const std::string trace = dir.file("trace.txt");
    const test::CommandResult r =
        runProgram("--trace-regs " + trace + " --trace-from count --trace-to stored");
    ASSERT_EQ(r.status, 0) << r.output;
    std::ifstream in(trace);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // Five rounds of INC B, LD A,B, CP 5, JR NZ.
    ASSERT_EQ(lines.size(), 20u);
    EXPECT_EQ(lines.front().substr(0, 4), "400E");
    EXPECT_NE(lines[3].find("NZ,count"), std::string::npos) << lines[3]; // symbols in operands
    EXPECT_NE(lines.back().find("BC=05"), std::string::npos) << lines.back();
}

TEST(HeadlessDebug, HelpListsKeyNamesAndTheirAliases) {
    const test::CommandResult r =
        test::runCommand(std::string(KIVREL_HEADLESS) + " --help");
    EXPECT_NE(r.output.find("NUMPAD8"), std::string::npos);
    EXPECT_NE(r.output.find("ESC=ESCAPE"), std::string::npos);
    // An alias works where a name does.
    EXPECT_EQ(test::runCommand(std::string(KIVREL_HEADLESS) + " --frames 2 --key ESC@0+1").status,
              0);
}

} // namespace
} // namespace kivrel
