// SPDX-License-Identifier: GPL-3.0-or-later
// Symbols of the program being debugged: names for addresses, used in the
// disassembly, in breaks and in traces, and in the addresses and
// conditions a user types.
//
// A symbol file is text, one symbol a line, in either form:
//   NAME: equ $1234      (the label file z80asm --label writes; "EQU",
//   NAME EQU 1234H        the colon and the case are free)
//   NAME 0x1234          (a plain list: a name, then an address)
// Numbers are hexadecimal, with or without "$", "0x" or a trailing "H".
// Text after ";" is a comment; empty lines are skipped. A line that fits
// neither form is an error naming its line number.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kivrel::debugger {

// A number as a user or a symbol file writes it. Numbers are hexadecimal,
// as the disassembly and the memory dump show them: "1F", "$1F", "0x1F",
// "1FH"; "#31" is decimal. Empty for anything else or a value above 0xFFFF.
std::optional<uint16_t> parseNumber(std::string_view text);

class SymbolTable {
  public:
    // Adds the symbols of a file's text; false with a message naming the
    // first bad line (the symbols before it are kept).
    bool load(std::string_view text, std::string& error);
    // Reads a symbol file; false with a message when it cannot be read.
    bool loadFile(const std::string& path, std::string& error);
    void add(const std::string& name, uint16_t address);
    void clear();

    bool empty() const { return byName_.empty(); }
    size_t size() const { return byName_.size(); }
    // The address of a name (case as written).
    std::optional<uint16_t> address(std::string_view name) const;
    // The name at exactly this address (the first loaded); empty for none.
    std::string nameAt(uint16_t address) const;
    // "NAME" or "NAME+1A" (hexadecimal) for the nearest name at or below
    // the address within 256 bytes; empty when there is none.
    std::string describe(uint16_t address) const;
    // A symbol name or a number (a name that also reads as a hexadecimal
    // number, such as "BEEF", is the name).
    std::optional<uint16_t> resolve(std::string_view text) const;

  private:
    std::map<std::string, uint16_t, std::less<>> byName_;
    std::multimap<uint16_t, std::string> byAddress_;
};

} // namespace kivrel::debugger
