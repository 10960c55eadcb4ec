// SPDX-License-Identifier: GPL-3.0-or-later
// The debugging aids' files, numbered 000-255 per program run in the
// program directory:
//
// Data output: the processor registers as text and the four memories as
// binary files, "Z80REG.nnn", "Z80CRAM.nnn" (4096 bytes), "Z80GRAM.nnn"
// (32768), "Z80RAM.nnn" (65536, the RAM without the ROM) and "Z80PCG.nnn"
// (2048). When a file cannot be created its message is shown and the dump
// stops; the files already written stay and the number is used again next
// time.
//
// The instruction trace: "Z80TRACE.nnn", one line per instruction the
// machine executes while the trace is on (machine_sinks.h's TraceSink).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/host_file.h"
#include "host/machine_sinks.h"
#include "machine/machine.h"

namespace kivrel {

class UserInterface;

class DataOutput {
  public:
    DataOutput(const std::string& programDir, UserInterface& ui)
        : programDir_(programDir), ui_(ui) {}

    // Writes the five files; false when one could not be created.
    bool write(const MachineDebug& machine);
    uint8_t dumpNumber = 0;
    // The register file's text.
    static std::string registerText(const Registers& registers);

  private:
    const std::string& programDir_;
    UserInterface& ui_;
};

class TraceFiles final : public TraceSink {
  public:
    TraceFiles(const std::string& programDir, UserInterface& ui)
        : programDir_(programDir), ui_(ui) {}

    // Opens the next file and switches the machine's trace on; shows
    // "トレースファイルに保存できません。" when the file cannot be created.
    // Returns whether the trace is on.
    bool start(Machine& machine);
    // Switches the trace off and closes the file.
    void stop(Machine& machine);
    // The menu command: stop when on, else start. Returns whether it is on.
    bool toggle(Machine& machine);
    bool on() const { return file_.isOpen(); }
    uint8_t traceNumber = 0;

    // A line that cannot be written ends the trace silently.
    bool traceLine(std::string_view line) override;

  private:
    const std::string& programDir_;
    UserInterface& ui_;
    HostFile file_;
    std::string buffer_;
};

// Printer output captured in numbered files "PRINTER.000" to "PRINTER.255";
// each byte reaches the file at once, so that the capture can be watched
// while it grows and a full disk is noticed at the byte.
class PrinterCapture final : public PrinterSink {
  public:
    PrinterCapture(const std::string& programDir, UserInterface& ui)
        : programDir_(programDir), ui_(ui) {}

    // The menu command: closes an open capture, else opens the next file
    // (showing "プリンターファイルに保存できません。" when it cannot).
    // Returns whether a capture is open afterwards (the menu's check mark).
    bool toggle();
    void close();
    bool active() const { return file_.isOpen(); }
    uint8_t fileNumber = 0;

    // Bytes printed while no capture is open are dropped; a byte that
    // cannot be written ends the capture silently.
    void printByte(uint8_t value) override;

  private:
    const std::string& programDir_;
    UserInterface& ui_;
    HostFile file_;
};

} // namespace kivrel
