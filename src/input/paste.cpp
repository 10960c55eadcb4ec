// SPDX-License-Identifier: GPL-3.0-or-later
#include "input/paste.h"

#include <algorithm>
#include <string>

#include "input/machine_text.h"

namespace kivrel {

size_t Paste::pasteText(std::string_view utf8) {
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
}

void Paste::toggleRunning() {
    pasteRunning = pasteRunning ? 0 : 1;
}

void Paste::advance() {
    if (!exists()) return;
    const uint8_t delivered = pasteBuffer[pastePosition];
    if (delivered == 0) return;
    // The byte after a non-zero byte exists: at worst it is the terminator.
    pastePosition += (delivered == 13 && pasteBuffer[pastePosition + 1] == 10) ? 2 : 1;
    if (pasteBuffer[pastePosition] == 0) release();
}

void Paste::release() {
    pasteBuffer.clear();
    pasteBuffer.shrink_to_fit();
    pastePosition = 0;
    pasteRunning = 0;
}

} // namespace kivrel
