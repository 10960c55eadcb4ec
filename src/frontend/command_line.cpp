// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontend/command_line.h"

#include <utility>

namespace kivrel {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

} // namespace

std::vector<std::string> splitCommandLine(std::string_view text) {
    // Blanks and quotes are ASCII, and no byte of a multi-byte UTF-8
    // character is ASCII, so a byte walk counts such a character as one.
    std::vector<std::string> tokens;
    size_t i = 0;
    for (;;) {
        while (i < text.size() && isBlank(text[i]))
            ++i;
        if (i >= text.size()) break;
        if (text[i] == '"') {
            const size_t start = i + 1;
            const size_t close = text.find('"', start);
            const size_t end = close == std::string_view::npos ? text.size() : close;
            tokens.emplace_back(text.substr(start, end - start));
            i = close == std::string_view::npos ? text.size() : close + 1;
        } else {
            const size_t start = i;
            while (i < text.size() && !isBlank(text[i]))
                ++i;
            tokens.emplace_back(text.substr(start, i - start));
        }
    }
    return tokens;
}

bool isSnapshotPath(std::string_view path) {
    const size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || path.size() - dot != 4) return false;
    const std::string_view ext = path.substr(dot + 1);
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    return upper(ext[0]) == 'S' && upper(ext[1]) == 'M' && ext[2] == '7';
}

CommandLineState applyCommandArguments(const std::vector<std::string>& arguments,
                                       CommandLineState state) {
    size_t drive = 0;
    for (const std::string& token : arguments) {
        if (token.empty()) continue;
        if (isSnapshotPath(token)) {
            state.imagePath[drive].clear();
            state.snapshotPath = token;
            state.saveExit = true;
            continue;
        }
        state.driveNamed[drive] = true;
        if (token.size() > kMaxImagePathBytes) {
            state.imagePath[drive].clear();
            state.errors.emplace_back("ファイルが正しくありません。");
        } else {
            state.imagePath[drive] = token;
        }
        if (++drive == state.imagePath.size()) break;
    }
    return state;
}

} // namespace kivrel
