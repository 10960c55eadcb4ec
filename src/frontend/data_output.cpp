// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontend/data_output.h"

#include <cstdio>

#include "frontend/user_interface.h"

namespace kivrel {

namespace {
std::string numberedName(const char* format, uint8_t number) {
    char name[16];
    std::snprintf(name, sizeof name, format, number);
    return name;
}
} // namespace

std::string DataOutput::registerText(const Registers& s) {
    char text[256];
    const int n = std::snprintf(text, sizeof text,
                                "PC = %04x\nAF = %04x\nBC = %04x\nDE = %04x\nHL = %04x\n"
                                "IX = %04x\nIY = %04x\nSP = %04x\nAF'= %04x\nBC'= %04x\n"
                                "DE'= %04x\nHL'= %04x\n\nIM = %2d\n",
                                s.pc, s.af, s.bc, s.de, s.hl, s.ix, s.iy, s.sp, s.af2, s.bc2, s.de2,
                                s.hl2, s.im);
    return std::string(text, n > 0 ? static_cast<size_t>(n) : 0);
}

bool DataOutput::write(const MachineDebug& machine) {
    struct Dump {
        const char* format;
        const char* message;
        std::span<const uint8_t> data;
    };
    const std::string registers = registerText(machine.registers());
    const Dump dumps[] = {
        {"Z80REG.%03d",
         "Z80ファイルに保存できません。",
         {reinterpret_cast<const uint8_t*>(registers.data()), registers.size()}},
        {"Z80CRAM.%03d", "CRAMファイルに保存できません。", machine.cram()},
        {"Z80GRAM.%03d", "GRAMファイルに保存できません。", machine.gram()},
        {"Z80RAM.%03d", "RAMファイルに保存できません。", machine.ram()},
        {"Z80PCG.%03d", "PCGファイルに保存できません。", machine.pcg()},
    };
    for (const Dump& d : dumps) {
        HostFile file;
        if (!file.open(programDir_ + numberedName(d.format, dumpNumber), HostFile::Mode::Create)) {
            ui_.showError(d.message);
            return false;
        }
        file.write(d.data.data(), d.data.size()); // only creating the file is checked
    }
    dumpNumber = static_cast<uint8_t>(dumpNumber + 1);
    return true;
}

// ---------------------------------------------------------------- trace

bool TraceFiles::start(Machine& machine) {
    if (!file_.open(programDir_ + numberedName("Z80TRACE.%03d", traceNumber),
                    HostFile::Mode::Create)) {
        machine.debug().setTracing(false);
        ui_.showError("トレースファイルに保存できません。");
        return false;
    }
    traceNumber = static_cast<uint8_t>(traceNumber + 1);
    if (!machine.debug().setTracing(true)) {
        file_.close();
        return false;
    }
    return true;
}

void TraceFiles::stop(Machine& machine) {
    machine.debug().setTracing(false);
    file_.close();
}

bool TraceFiles::toggle(Machine& machine) {
    if (on()) {
        stop(machine);
        return false;
    }
    return start(machine);
}

bool TraceFiles::traceLine(std::string_view line) {
    if (!file_.isOpen()) return false;
    buffer_.assign(line);
    buffer_ += '\n';
    if (file_.write(buffer_.data(), buffer_.size()) == buffer_.size()) return true;
    file_.close();
    return false;
}

// ---------------------------------------------------------------- printer

bool PrinterCapture::toggle() {
    if (active()) {
        close();
        return false;
    }
    if (!file_.open(programDir_ + numberedName("PRINTER.%03d", fileNumber),
                    HostFile::Mode::Create)) {
        ui_.showError("プリンターファイルに保存できません。");
        return false;
    }
    fileNumber = static_cast<uint8_t>(fileNumber + 1);
    return true;
}

void PrinterCapture::close() {
    file_.close();
}

void PrinterCapture::printByte(uint8_t value) {
    if (!file_.isOpen()) return;
    if (file_.write(&value, 1) != 1 || !file_.flush()) file_.close();
}

} // namespace kivrel
