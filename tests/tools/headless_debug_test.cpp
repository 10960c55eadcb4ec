// SPDX-License-Identifier: GPL-3.0-or-later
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
    const test::CommandResult r = runProgram("--until-pc stored --expect-mem F000=00 --history 3");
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
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    // Five rounds of INC B, LD A,B, CP 5, JR NZ.
    ASSERT_EQ(lines.size(), 20u);
    EXPECT_EQ(lines.front().substr(0, 4), "400E");
    EXPECT_NE(lines[3].find("NZ,count"), std::string::npos) << lines[3]; // symbols in operands
    EXPECT_NE(lines.back().find("BC=05"), std::string::npos) << lines.back();
}

TEST(HeadlessDebug, HelpListsKeyNamesAndTheirAliases) {
    const test::CommandResult r = test::runCommand(std::string(KIVREL_HEADLESS) + " --help");
    EXPECT_NE(r.output.find("NUMPAD8"), std::string::npos);
    EXPECT_NE(r.output.find("ESC=ESCAPE"), std::string::npos);
    // An alias works where a name does.
    EXPECT_EQ(test::runCommand(std::string(KIVREL_HEADLESS) + " --frames 2 --key ESC@0+1").status,
              0);
}

// The processor model: --cpu for one run, else the settings' ExactCPU; the
// run's choice is not written into the settings.
TEST(HeadlessDebug, CpuModelFromTheOptionOrTheSettings) {
    test::TempDir dir;
    const std::string program = " --load-bin " + std::string(KIVREL_Z80_DIR) +
                                "/cpu_model.bin@4000 --frames 40 --dir " + dir.path();
    auto run = [&](const std::string& options) {
        return test::runCommand(std::string(KIVREL_HEADLESS) + program + " " + options);
    };
    struct Case {
        const char* options;
        const char* settings; // Kivrel.ini's content before the run
        const char* flags;    // flag bits 5 and 3 the program stored
    };
    const Case cases[] = {
        {"", "", "00"},
        {"--cpu exact", "", "28"},
        {"", "[Kivrel]\nExactCPU=true\n", "28"},
        {"--cpu default", "[Kivrel]\nExactCPU=true\n", "00"},
    };
    for (const Case& c : cases) {
        {
            std::ofstream ini(dir.file("Kivrel.ini"), std::ios::trunc);
            ini << c.settings;
        }
        const test::CommandResult r = run(std::string(c.options) + " --expect-mem F000=" + c.flags);
        EXPECT_EQ(r.status, 0) << c.options << " / " << c.settings << "\n" << r.output;
        std::ifstream ini(dir.file("Kivrel.ini"));
        const std::string written((std::istreambuf_iterator<char>(ini)),
                                  std::istreambuf_iterator<char>());
        const bool exactSetting =
            std::string(c.settings).find("ExactCPU=true") != std::string::npos;
        EXPECT_EQ(written.find("ExactCPU=true") != std::string::npos, exactSetting) << c.options;
    }
    EXPECT_EQ(run("--cpu fast").status, 2);
}

} // namespace
} // namespace kivrel
