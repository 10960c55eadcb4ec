// SPDX-License-Identifier: GPL-3.0-or-later
// Printer port 0x22 (output only; reads give 0x00). Every byte the machine
// prints, except zero bytes, goes to the host's printer sink; a front-end
// captures them in files (or drops them) as the user chooses.
#pragma once

#include <cstdint>

namespace kivrel {

class PrinterSink;

class Printer {
  public:
    struct Wiring {
        PrinterSink* sink; // null: the output goes nowhere
    };

    explicit Printer(const Wiring& wiring) : w_(wiring) {}

    void writePort(uint8_t value);

  private:
    Wiring w_;
};

} // namespace kivrel
