// SPDX-License-Identifier: GPL-3.0-or-later
#include "debugger/symbols.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace kivrel::debugger {

namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool validName(std::string_view name) {
    if (name.empty()) return false;
    const unsigned char first = static_cast<unsigned char>(name.front());
    if (!std::isalpha(first) && first != '_' && first != '.' && first != '@') return false;
    for (char c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (!std::isalnum(u) && u != '_' && u != '.' && u != '@' && u != '?') return false;
    }
    return true;
}

std::optional<uint32_t> digits(std::string_view text, int base) {
    if (text.empty() || text.size() > 8) return std::nullopt;
    uint32_t value = 0;
    for (char c : text) {
        const int d = std::isdigit(static_cast<unsigned char>(c))
                          ? c - '0'
                          : (std::isxdigit(static_cast<unsigned char>(c))
                                 ? std::tolower(static_cast<unsigned char>(c)) - 'a' + 10
                                 : 99);
        if (d >= base) return std::nullopt;
        value = value * static_cast<uint32_t>(base) + static_cast<uint32_t>(d);
    }
    return value;
}

} // namespace

std::optional<uint16_t> parseNumber(std::string_view text) {
    text = trim(text);
    std::optional<uint32_t> value;
    if (text.size() > 1 && text.front() == '#')
        value = digits(text.substr(1), 10);
    else if (text.size() > 1 && text.front() == '$')
        value = digits(text.substr(1), 16);
    else if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        value = digits(text.substr(2), 16);
    else if (text.size() > 1 && (text.back() == 'h' || text.back() == 'H'))
        value = digits(text.substr(0, text.size() - 1), 16);
    else
        value = digits(text, 16);
    if (!value || *value > 0xFFFF) return std::nullopt;
    return static_cast<uint16_t>(*value);
}

bool SymbolTable::load(std::string_view text, std::string& error) {
    int lineNumber = 0;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++lineNumber;
        if (const size_t comment = line.find(';'); comment != std::string_view::npos)
            line = line.substr(0, comment);
        line = trim(line);
        if (line.empty()) continue;
        // The name: up to a colon or a blank.
        size_t nameEnd = 0;
        while (nameEnd < line.size() && line[nameEnd] != ':' &&
               !std::isspace(static_cast<unsigned char>(line[nameEnd])))
            ++nameEnd;
        const std::string_view name = line.substr(0, nameEnd);
        std::string_view rest = line.substr(nameEnd);
        if (!rest.empty() && rest.front() == ':') rest.remove_prefix(1);
        rest = trim(rest);
        // An optional "equ" before the value.
        if (rest.size() > 3 && equalsIgnoringCase(rest.substr(0, 3), "equ") &&
            std::isspace(static_cast<unsigned char>(rest[3])))
            rest = trim(rest.substr(3));
        const std::optional<uint16_t> value = parseNumber(rest);
        if (!validName(name) || !value) {
            error =
                "line " + std::to_string(lineNumber) + ": not NAME ADDRESS or NAME: EQU ADDRESS";
            return false;
        }
        add(std::string(name), *value);
    }
    return true;
}

bool SymbolTable::loadFile(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (!load(text.str(), error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

void SymbolTable::add(const std::string& name, uint16_t address) {
    if (const auto it = byName_.find(name); it != byName_.end()) {
        // A name given again moves.
        const auto range = byAddress_.equal_range(it->second);
        for (auto a = range.first; a != range.second; ++a)
            if (a->second == name) {
                byAddress_.erase(a);
                break;
            }
        it->second = address;
    } else {
        byName_.emplace(name, address);
    }
    byAddress_.emplace(address, name);
}

void SymbolTable::clear() {
    byName_.clear();
    byAddress_.clear();
}

std::optional<uint16_t> SymbolTable::address(std::string_view name) const {
    const auto it = byName_.find(name);
    if (it == byName_.end()) return std::nullopt;
    return it->second;
}

std::string SymbolTable::nameAt(uint16_t address) const {
    const auto it = byAddress_.find(address);
    return it == byAddress_.end() ? std::string() : it->second;
}

std::string SymbolTable::describe(uint16_t address) const {
    auto it = byAddress_.upper_bound(address);
    if (it == byAddress_.begin()) return {};
    --it;
    // The first name loaded for that address.
    const uint16_t at = it->first;
    const auto first = byAddress_.lower_bound(at);
    const unsigned offset = address - at;
    if (offset >= 256) return {};
    if (offset == 0) return first->second;
    char hex[8];
    std::snprintf(hex, sizeof hex, "+%X", offset);
    return first->second + hex;
}

std::optional<uint16_t> SymbolTable::resolve(std::string_view text) const {
    text = trim(text);
    // A name that is also a hexadecimal number ("BEEF") is the name.
    if (!text.empty() && !std::isdigit(static_cast<unsigned char>(text.front())))
        if (const auto named = address(text)) return named;
    return parseNumber(text);
}

} // namespace kivrel::debugger
