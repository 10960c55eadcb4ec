// SPDX-License-Identifier: GPL-3.0-or-later
// kivrel-disk's commands: create, info, boot, put, get and protect. The
// command line is taken apart here so that tests run the tool in-process.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace kivrel::disktool {

struct ToolOutput {
    std::string out; // the report of info, the help text
    std::string err; // one line "kivrel-disk: ..." on failure
};

// Exit statuses.
constexpr int kSuccess = 0;
constexpr int kFailure = 1;    // the command could not be done
constexpr int kUsageError = 2; // the command line is wrong

// How long a command that changes an image waits for the image's lock
// before it gives up (see lockImage in disk_tool.cpp).
constexpr std::chrono::milliseconds kLockWait{5000};

// arguments excludes the program name.
int runDiskTool(const std::vector<std::string>& arguments, ToolOutput& output,
                std::chrono::milliseconds lockWait = kLockWait);

const char* usageText();

class DiskImage;
// What info prints about an image the drives accepted.
std::string imageReport(DiskImage& image, const std::string& name);

} // namespace kivrel::disktool
