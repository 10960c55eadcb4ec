// SPDX-License-Identifier: GPL-3.0-or-later
// kivrel-cpm [--cpu default|exact] PROGRAM.COM [--max-cycles N]
// Runs a CP/M program on the Kivrel Z80, prints its console output and, at
// the end, the T-states executed and the emulated speed.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cpm_machine.h"
#include "foundation/host_file.h"

namespace {
const char kUsage[] = "usage: kivrel-cpm [--cpu default|exact] PROGRAM.COM [--max-cycles N]\n";
const char kHelp[] = "Runs a CP/M program on the Kivrel Z80 and prints its console output.\n"
                     "  --cpu default  the processor model the emulator runs (the default)\n"
                     "  --cpu exact    the NMOS Z80 with every undocumented behaviour\n";
// More than the 64 KB address space: a longer file is too large whatever it holds.
constexpr size_t kMaxFileBytes = 0x10001;

template <kivrel::Z80Model kModel>
int runProgram(const std::vector<uint8_t>& program, uint64_t maxCycles) {
    auto machine = std::make_unique<kivrel::cpm::CpmMachine<kModel>>();
    machine->echo = true;
    if (!machine->load(program)) {
        std::fprintf(stderr, "kivrel-cpm: program too large\n");
        return 2;
    }
    auto start = std::chrono::steady_clock::now();
    bool ended = machine->run(maxCycles);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double mhz = seconds > 0 ? machine->cyclesRun() / seconds / 1e6 : 0;
    std::printf("\n%s after %llu T-states in %.2f s: %.0f emulated MHz\n",
                ended ? "ended" : "stopped (cycle limit)",
                static_cast<unsigned long long>(machine->cyclesRun()), seconds, mhz);
    return ended ? 0 : 1;
}
} // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::printf("%s%s", kUsage, kHelp);
        return 0;
    }
    // --cpu comes before the program or among the options after it.
    bool exact = false;
    auto chooseModel = [&](const char* name) {
        if (std::strcmp(name, "exact") == 0) {
            exact = true;
            return true;
        }
        if (std::strcmp(name, "default") == 0) {
            exact = false;
            return true;
        }
        std::fprintf(stderr, "kivrel-cpm: unknown processor model %s\n%s", name, kUsage);
        return false;
    };
    int first = 1;
    if (argc >= 2 && std::strcmp(argv[1], "--cpu") == 0) {
        if (argc < 3 || !chooseModel(argv[2])) {
            if (argc < 3) std::fprintf(stderr, "%s", kUsage);
            return 2;
        }
        first = 3;
    }
    if (argc <= first) {
        std::fprintf(stderr, "%s", kUsage);
        return 2;
    }
    const char* path = argv[first];
    uint64_t maxCycles = 200'000'000'000ULL;
    for (int i = first + 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--max-cycles") == 0) {
            maxCycles = std::strtoull(argv[++i], nullptr, 10);
        } else if (std::strcmp(argv[i], "--cpu") == 0) {
            if (!chooseModel(argv[++i])) return 2;
        }
    }

    // Opened without blocking and only as a regular file: a FIFO or a
    // device named by mistake is refused instead of stalling the run.
    std::vector<uint8_t> program(kMaxFileBytes);
    size_t programBytes = 0;
    if (!kivrel::readFilePrefix(path, program.data(), program.size(), &programBytes)) {
        std::fprintf(stderr, "kivrel-cpm: cannot open %s\n", path);
        return 2;
    }
    program.resize(programBytes);

    return exact ? runProgram<kivrel::Z80Model::Exact>(program, maxCycles)
                 : runProgram<kivrel::Z80Model::Default>(program, maxCycles);
}
