/*
 * Writes a debug dump of the processor as five files in the program directory. The register text
 * comes from registerText, and the CRAM, GRAM, RAM and PCG are written as raw bytes. All five
 * share one three-digit number, which advances only after each file was created.
 */
#include "debug/data_output.h"

#include <cstdio>

#include "debug/processor_view.h"
#include "foundation/host_file.h"
#include "host/user_interface.h"

namespace kivrel {

std::string DataOutput::registerText(const CpuState& s) {
    char text[256];
    // 256 bytes hold the thirteen lines with room to spare. The pairs print as four hex digits and
    // IM in decimal after a blank line. A negative snprintf result gives an empty string.
    const int n = std::snprintf(text, sizeof text,
                                "PC = %04x\nAF = %04x\nBC = %04x\nDE = %04x\nHL = %04x\n"
                                "IX = %04x\nIY = %04x\nSP = %04x\nAF'= %04x\nBC'= %04x\n"
                                "DE'= %04x\nHL'= %04x\n\nIM = %2d\n",
                                s.pc, s.af(), s.bc, s.de, s.hl, s.ix, s.iy, s.sp, s.af2, s.bc2,
                                s.de2, s.hl2, s.im);
    return std::string(text, n > 0 ? static_cast<size_t>(n) : 0);
}

bool DataOutput::write() {
    struct Dump {
        const char* format;
        const char* message;
        const uint8_t* data;
        size_t size;
    };
    const ProcessorView& p = w_.processor;
    const std::string registers = registerText(p.registers());
    // registers is a local that outlives the loop, so its data pointer stays valid for the first
    // file.
    const Dump dumps[] = {
        {"Z80REG.%03d", "Z80ファイルに保存できません。",
         reinterpret_cast<const uint8_t*>(registers.data()), registers.size()},
        {"Z80CRAM.%03d", "CRAMファイルに保存できません。", p.cram().data(), p.cram().size()},
        {"Z80GRAM.%03d", "GRAMファイルに保存できません。", p.gram().data(), p.gram().size()},
        {"Z80RAM.%03d", "RAMファイルに保存できません。", p.memory().ram(),
         ProcessorMemory::kRamSize},
        {"Z80PCG.%03d", "PCGファイルに保存できません。", p.pcg().data(), p.pcg().size()},
    };
    for (const Dump& d : dumps) {
        char name[16];
        // Example: with dumpNumber 7 the name is "Z80CRAM.007". The longest name, "Z80CRAM.255",
        // needs 12 of the 16 bytes.
        std::snprintf(name, sizeof name, d.format, dumpNumber);
        HostFile file;
        if (!file.open(w_.programDir + name, HostFile::Mode::Create)) {
            w_.ui.showError(d.message);
            return false;
        }
        file.write(d.data, d.size); // only creating the file is checked
    }
    // This line is reached only when all five files were created. The 8-bit cast wraps 255 back to
    // 0.
    dumpNumber = static_cast<uint8_t>(dumpNumber + 1);
    return true;
}

} // namespace kivrel
