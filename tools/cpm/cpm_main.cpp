// kivrel-cpm PROGRAM.COM [--max-cycles N]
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
const char kUsage[] = "usage: kivrel-cpm PROGRAM.COM [--max-cycles N]\n";
// More than the 64 KB address space: a longer file is too large whatever it holds.
constexpr size_t kMaxFileBytes = 0x10001;
} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "%s", kUsage);
        return 2;
    }
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        std::printf("%sRuns a CP/M program on the Kivrel Z80 and prints its console output.\n",
                    kUsage);
        return 0;
    }
    uint64_t maxCycles = 200'000'000'000ULL;
    for (int i = 2; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--max-cycles") == 0)
            maxCycles = std::strtoull(argv[++i], nullptr, 10);

    // Opened without blocking and only as a regular file: a FIFO or a
    // device named by mistake is refused instead of stalling the run.
    std::vector<uint8_t> program(kMaxFileBytes);
    size_t programBytes = 0;
    if (!kivrel::readFilePrefix(argv[1], program.data(), program.size(), &programBytes)) {
        std::fprintf(stderr, "kivrel-cpm: cannot open %s\n", argv[1]);
        return 2;
    }
    program.resize(programBytes);

    auto machine = std::make_unique<kivrel::cpm::CpmMachine>();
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
