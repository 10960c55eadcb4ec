// SPDX-License-Identifier: GPL-3.0-or-later
#include "headless_input.h"

#include <cstdlib>
#include <cstring>

#include "frontend/session.h"
#include "host/host_key_codes.h"

namespace kivrel::headless {

namespace {

bool parseNumber(const std::string& text, uint32_t& out) {
    if (text.empty() || text.size() > 9) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    out = static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
    return true;
}

// NAME@FRAME+FRAMES
bool parseKeyHold(const std::string& text, KeyHold& hold) {
    const size_t at = text.rfind('@');
    if (at == std::string::npos || at == 0) return false;
    const size_t plus = text.find('+', at);
    if (plus == std::string::npos) return false;
    const auto key = hostKeyFromName(std::string_view(text).substr(0, at));
    if (!key) return false;
    hold.key = *key;
    return parseNumber(text.substr(at + 1, plus - at - 1), hold.frame) &&
           parseNumber(text.substr(plus + 1), hold.frames) && hold.frames > 0;
}

} // namespace

std::string keyNamesText() {
    std::string text = "key names for --key (case does not matter):\n";
    size_t column = 0;
    for (const HostKeyName& k : hostKeyNames()) {
        if (column > 0 && column + 1 + k.name.size() > 78) {
            text.push_back('\n');
            column = 0;
        }
        text.append(2, ' ').append(k.name);
        column += 2 + k.name.size();
    }
    text.append("\naliases:");
    column = 8;
    for (const HostKeyName& k : hostKeyAliases()) {
        const std::string target(hostKeyName(k.code));
        const size_t width = 1 + k.name.size() + 1 + target.size();
        if (column + width > 78) {
            text.append("\n ");
            column = 1;
        }
        text.append(" ").append(k.name).append("=").append(target);
        column += width;
    }
    text.push_back('\n');
    return text;
}

std::string inputUsageText() {
    return "  --type TEXT       type the UTF-8 TEXT through the paste path from the first frame\n"
           "  --key NAME@F+N    hold host key NAME (A, RETURN, LSHIFT, NUMPAD8, F1 ...) from frame "
           "F\n"
           "                    for N frames; repeatable\n"
           "  --layout L        keyboard layout: smc or windows\n"
           "  --kana, --caps, --romaji   kana lock, CAPS lock, romaji input on\n"
           "  --trace           write Z80TRACE.000 from the start\n"
           "  --printer         capture printer output in PRINTER.000 from the start\n"
           "  --data-output     write the register and memory dump files after the run\n";
}

int parseInputOption(int argc, char** argv, int& i, InputOptions& o, std::string& error) {
    const char* arg = argv[i];
    auto value = [&]() -> const char* {
        if (i + 1 >= argc) {
            error = std::string(arg) + " needs a value";
            return nullptr;
        }
        return argv[++i];
    };
    if (std::strcmp(arg, "--type") == 0) {
        const char* v = value();
        if (!v) return -1;
        o.typeGiven = true;
        o.typeText = v;
    } else if (std::strcmp(arg, "--key") == 0) {
        const char* v = value();
        if (!v) return -1;
        KeyHold hold;
        if (!parseKeyHold(v, hold)) {
            error = std::string("--key needs NAME@FRAME+FRAMES with a known key name: ") + v;
            return -1;
        }
        o.keys.push_back(hold);
    } else if (std::strcmp(arg, "--layout") == 0) {
        const char* v = value();
        if (!v) return -1;
        if (std::strcmp(v, "smc") == 0) {
            o.layout = 0;
        } else if (std::strcmp(v, "windows") == 0) {
            o.layout = 1;
        } else {
            error = "--layout must be smc or windows";
            return -1;
        }
    } else if (std::strcmp(arg, "--kana") == 0) {
        o.kana = true;
    } else if (std::strcmp(arg, "--caps") == 0) {
        o.caps = true;
    } else if (std::strcmp(arg, "--romaji") == 0) {
        o.romaji = true;
    } else if (std::strcmp(arg, "--trace") == 0) {
        o.trace = true;
    } else if (std::strcmp(arg, "--printer") == 0) {
        o.printer = true;
    } else if (std::strcmp(arg, "--data-output") == 0) {
        o.dataOutput = true;
    } else {
        return 0;
    }
    return 1;
}

HeadlessInput::HeadlessInput(const InputOptions& options) : options_(options) {
    for (const KeyHold& k : options.keys)
        keyboard_.hold(k.key, k.frame, k.frames);
}

void HeadlessInput::applySettings(Settings& settings) const {
    if (options_.layout >= 0) settings.keyMode = options_.layout == 1;
    if (options_.kana) settings.kanaLock = true;
    if (options_.caps) settings.capsLock = true;
    if (options_.romaji) settings.romaKana = true;
}

bool HeadlessInput::start(Session& session) {
    if (options_.typeGiven) session.machine().paste(options_.typeText);
    bool ok = true;
    if (options_.trace) ok = session.trace().start(session.machine()) && ok;
    if (options_.printer) ok = session.printer().toggle() && ok;
    return ok;
}

bool HeadlessInput::finish(Session& session) {
    session.trace().stop(session.machine());
    session.printer().close();
    return !options_.dataOutput || session.dataOutput().write(session.machine().debug());
}

} // namespace kivrel::headless
