// kivrel-cpm PROGRAM.COM [--max-cycles N]
// Runs a CP/M program on the Kivrel Z80, prints its console output and, at
// the end, the T-states executed and the emulated speed.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "cpm_machine.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: kivrel-cpm PROGRAM.COM [--max-cycles N]\n");
        return 2;
    }
    uint64_t maxCycles = 200'000'000'000ULL;
    for (int i = 2; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--max-cycles") == 0)
            maxCycles = std::strtoull(argv[++i], nullptr, 10);

    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "kivrel-cpm: cannot open %s\n", argv[1]);
        return 2;
    }
    std::vector<uint8_t> program((std::istreambuf_iterator<char>(in)),
                                 std::istreambuf_iterator<char>());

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
