// SPDX-License-Identifier: GPL-3.0-or-later
// kivrel-disk: makes and inspects SMC-777 disk images for Kivrel and puts
// programs on Kivrel boot disks. See disk_tool.h and the README.
#include <cstdio>

#include "disk_tool.h"

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    kivrel::disktool::ToolOutput output;
    const int status = kivrel::disktool::runDiskTool(arguments, output);
    std::fputs(output.out.c_str(), stdout);
    std::fputs(output.err.c_str(), stderr);
    return status;
}
