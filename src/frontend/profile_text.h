// SPDX-License-Identifier: GPL-3.0-or-later
// A settings file of the Windows profile ("INI") kind, kept line by line so
// that a rewrite changes only the values it sets: other sections, unknown
// keys, comments and blank lines stay as they were.
//
// Reading follows the Windows profile functions, so that files they wrote
// (and files edited by hand) read the same:
//   - lines end with LF or CRLF; a UTF-8 byte order mark is skipped;
//   - blanks around section names, key names and values are ignored;
//   - a line whose first non-blank character is ';' is a comment; a ';'
//     later in a line is part of the value;
//   - "[name]" starts a section (text up to the last ']'); a key line is
//     "name=value", split at the first '=';
//   - section and key names compare ignoring ASCII case; the first section
//     of a name and its first key of a name count, later ones are ignored;
//   - one pair of enclosing double or single quotes is removed from a value.
// Writing replaces a present key's line with "Key=value" in place and adds
// a missing key after the section's last key (a missing section at the
// end of the file), in the line ending style of the file's first line.
// Every other line is written back byte for byte.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kivrel {

class ProfileText {
  public:
    explicit ProfileText(std::string_view text = {});

    // The value of key in section; nullopt when either is missing.
    std::optional<std::string> value(std::string_view section, std::string_view key) const;
    // Every key of the section (first occurrence), by lower-case name.
    std::unordered_map<std::string, std::string> sectionValues(std::string_view section) const;

    // Sets the keys of one section in the given order. A value that a line
    // cannot hold (one with a line feed) is written empty, so that it cannot
    // add lines of its own; a value with blanks or a CR at its ends, or
    // enclosed in quotes, is written in double quotes, so it reads back
    // unchanged.
    void setValues(std::string_view section,
                   const std::vector<std::pair<std::string, std::string>>& keyValues);

    std::string text() const;

  private:
    enum class Kind { Other, Section, Key };
    struct Line {
        std::string raw;        // the bytes before the line feed, CR included
        bool terminated = true; // a line feed follows (the last line may lack one)
        Kind kind = Kind::Other;
        std::string name;  // section or key name, lower case
        std::string value; // key lines: the value as read
    };

    static Line parseLine(std::string raw);
    Line newLine(const std::string& text) const;
    static bool isBlank(const Line& line);
    // New lines end with CR LF when the first line does, else with LF.
    bool crlf() const;
    // [first line after the header, end) of the first section of the name;
    // nullopt when there is none.
    std::optional<std::pair<size_t, size_t>> sectionRange(std::string_view section) const;

    std::vector<Line> lines_;
    bool byteOrderMark_ = false;
};

} // namespace kivrel
