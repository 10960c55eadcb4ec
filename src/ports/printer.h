// Printer port 0x22 (output only; reads give 0x00). The bytes the machine
// prints can be captured in numbered files "PRINTER.000" to "PRINTER.255" in
// the program directory; zero bytes are dropped. The numbering starts at 000
// with every program run.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/host_file.h"

namespace kivrel {

class UserInterface;

class Printer {
  public:
    void writePort(uint8_t value);
    // The menu command: closes an open capture, else opens the next file.
    // Returns whether a capture is open afterwards (the menu's check mark).
    bool toggleCapture(const std::string& programDir, UserInterface& ui);
    void closeCapture();
    bool active() const { return printerActive != 0; }

    uint8_t printerActive = 0;
    uint8_t printerFileNumber = 0;

  private:
    HostFile printerFile_;
};

} // namespace kivrel
