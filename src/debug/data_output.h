// Data output: the processor registers as text and the four memories as
// binary files in the program directory, numbered 000-255 per program run:
// "Z80REG.nnn", "Z80CRAM.nnn" (4096 bytes), "Z80GRAM.nnn" (32768),
// "Z80RAM.nnn" (65536, the RAM without the ROM) and "Z80PCG.nnn" (2048).
// When a file cannot be created its message is shown and the dump stops;
// the files already written stay and the number is used again next time.
#pragma once

#include <cstdint>
#include <string>

namespace kivrel {

class ProcessorView;
class UserInterface;
struct CpuState;

class DataOutput {
  public:
    struct Wiring {
        const ProcessorView& processor;
        const std::string& programDir;
        UserInterface& ui;
    };

    explicit DataOutput(const Wiring& wiring) : w_(wiring) {}

    // Writes the five files; false when one could not be created.
    bool write();

    uint8_t dumpNumber = 0;

    // The register file's text.
    static std::string registerText(const CpuState& state);

  private:
    Wiring w_;
};

} // namespace kivrel
