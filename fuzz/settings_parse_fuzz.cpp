// SPDX-License-Identifier: GPL-3.0-or-later
// Reads any text as a settings file and writes the settings back into it:
// every value must read back as written, and a second write must change
// nothing.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "frontend/settings_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const kivrel::Settings settings = kivrel::parseSettings(text);
    const std::string written = kivrel::updateSettingsText(text, settings);
    if (!(kivrel::parseSettings(written) == settings)) std::abort();
    if (kivrel::updateSettingsText(written, settings) != written) std::abort();
    return 0;
}
