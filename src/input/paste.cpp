#include "input/paste.h"

#include <algorithm>
#include <string>

#include "host/clipboard.h"
#include "input/machine_text.h"

namespace kivrel {

size_t Paste::pasteCommand(HostClipboard& clipboard) {
    std::string utf8;
    if (!clipboard.readText(utf8)) utf8.clear();
    size_t skipped = 0;
    pasteBytes(machineTextFromUtf8(utf8, skipped));
    return skipped;
}

void Paste::pasteBytes(std::span<const uint8_t> text) {
    const auto end = std::find(text.begin(), text.end(), uint8_t{0});
    if (end != text.begin()) {
        pasteBuffer.assign(text.begin(), end);
        pasteBuffer.push_back(0);
        pastePosition = 0;
    }
    pasteRunning = 1;
    updateMenu();
}

void Paste::toggleRunning() {
    pasteRunning = pasteRunning ? 0 : 1;
    updateMenu();
}

void Paste::updateMenu() {
    if (w_.menu) w_.menu->updatePasteMenu(exists(), pasteRunning != 0);
}

void Paste::advance() {
    if (!exists()) return;
    const uint8_t delivered = pasteBuffer[pastePosition];
    if (delivered == 0) return;
    // The byte after a non-zero byte exists: at worst it is the terminator.
    pastePosition += (delivered == 13 && pasteBuffer[pastePosition + 1] == 10) ? 2 : 1;
    if (pasteBuffer[pastePosition] == 0) {
        release();
        updateMenu();
    }
}

void Paste::release() {
    pasteBuffer.clear();
    pasteBuffer.shrink_to_fit();
    pastePosition = 0;
    pasteRunning = 0;
}

} // namespace kivrel
