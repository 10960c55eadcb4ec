// SPDX-License-Identifier: GPL-3.0-or-later
// kivrel-cpm as users run it: the processor model chosen with --cpu, shown
// by a program whose output differs between the models, and the messages
// of a wrong choice.
#include <gtest/gtest.h>

#include <string>

#include "support/test_machine.h"

namespace kivrel {
namespace {

test::CommandResult run(const std::string& arguments) {
    return test::runCommand(std::string(KIVREL_CPM) + " " + arguments);
}

const std::string kModelProgram = std::string(KIVREL_Z80_DIR) + "/cpm_model.bin";

TEST(CpmTool, CpuOptionChoosesTheModel) {
    struct Case {
        std::string arguments;
        const char* model;
    };
    const Case cases[] = {
        {kModelProgram, "model: default"},
        {"--cpu default " + kModelProgram, "model: default"},
        {"--cpu exact " + kModelProgram, "model: exact"},
        {kModelProgram + " --cpu exact --max-cycles 100000", "model: exact"},
    };
    for (const Case& c : cases) {
        const test::CommandResult result = run(c.arguments);
        EXPECT_EQ(result.status, 0) << c.arguments << "\n" << result.output;
        EXPECT_NE(result.output.find(c.model), std::string::npos) << c.arguments << "\n"
                                                                  << result.output;
    }
}

TEST(CpmTool, UnknownModelIsRefusedAndUsageNamesTheModels) {
    const test::CommandResult wrong = run("--cpu fast " + kModelProgram);
    EXPECT_EQ(wrong.status, 2);
    EXPECT_NE(wrong.output.find("unknown processor model fast"), std::string::npos) << wrong.output;
    const test::CommandResult help = run("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.output.find("[--cpu default|exact]"), std::string::npos) << help.output;
}

} // namespace
} // namespace kivrel
