#include "ports/printer.h"

#include <cstdio>

#include "host/user_interface.h"

namespace kivrel {

void Printer::writePort(uint8_t value) {
    if (value == 0 || !printerActive) return;
    // Each byte reaches the file at once, so that the capture can be
    // watched while it grows and a full disk is noticed at the byte.
    if (printerFile_.write(&value, 1) != 1 || !printerFile_.flush()) {
        // The capture ends silently; the menu learns of it at its next use.
        printerFile_.close();
        printerActive = 0;
    }
}

bool Printer::toggleCapture(const std::string& programDir, UserInterface& ui) {
    if (printerActive) {
        closeCapture();
        return false;
    }
    char name[16];
    std::snprintf(name, sizeof name, "PRINTER.%03d", printerFileNumber);
    if (!printerFile_.open(programDir + name, HostFile::Mode::Create)) {
        ui.showError("プリンターファイルに保存できません。");
        return false;
    }
    printerActive = 1;
    printerFileNumber = static_cast<uint8_t>(printerFileNumber + 1);
    return true;
}

void Printer::closeCapture() {
    if (printerActive) printerFile_.close();
    printerActive = 0;
}

} // namespace kivrel
