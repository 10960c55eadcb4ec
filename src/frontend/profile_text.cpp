// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontend/profile_text.h"

#include <initializer_list>

namespace kivrel {

namespace {

constexpr std::string_view kBlanks = " \t\v\f";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string_view trim(std::string_view s) {
    const size_t first = s.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    const size_t last = s.find_last_not_of(kBlanks);
    return s.substr(first, last - first + 1);
}

std::string lowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool enclosedInQuotes(std::string_view v) {
    return v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front();
}

// Joins text pieces. (Also keeps GCC 12's -Wrestrict quiet, which misreads
// chains of std::string operator+ once they are inlined.)
std::string joined(std::initializer_list<std::string_view> parts) {
    size_t size = 0;
    for (std::string_view part : parts)
        size += part.size();
    std::string out;
    out.reserve(size);
    for (std::string_view part : parts)
        out.append(part);
    return out;
}

std::string lineValue(std::string_view value) {
    if (value.empty() || value.find('\n') != std::string_view::npos) return {};
    // A CR at the end would be read back as part of a CRLF line end.
    const bool blankEnds = kBlanks.find(value.front()) != std::string_view::npos ||
                           kBlanks.find(value.back()) != std::string_view::npos ||
                           value.back() == '\r';
    if (blankEnds || enclosedInQuotes(value)) return joined({"\"", value, "\""});
    return std::string(value);
}

} // namespace

ProfileText::ProfileText(std::string_view text) {
    if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
        byteOrderMark_ = true;
        text.remove_prefix(kByteOrderMark.size());
    }
    while (!text.empty()) {
        const size_t end = text.find('\n');
        Line line = parseLine(std::string(text.substr(0, end)));
        line.terminated = end != std::string_view::npos;
        text.remove_prefix(line.terminated ? end + 1 : text.size());
        lines_.push_back(std::move(line));
    }
}

ProfileText::Line ProfileText::parseLine(std::string raw) {
    Line line;
    std::string_view content = raw;
    if (!content.empty() && content.back() == '\r') content.remove_suffix(1);
    const std::string_view t = trim(content);
    if (!t.empty() && t.front() == '[') {
        const size_t close = t.rfind(']');
        if (close != std::string_view::npos && close > 0) {
            line.kind = Kind::Section;
            line.name = lowerAscii(trim(t.substr(1, close - 1)));
        }
    } else if (!t.empty() && t.front() != ';') {
        const size_t eq = t.find('=');
        if (eq != std::string_view::npos) {
            const std::string_view name = trim(t.substr(0, eq));
            if (!name.empty()) {
                std::string_view v = trim(t.substr(eq + 1));
                if (enclosedInQuotes(v)) v = v.substr(1, v.size() - 2);
                line.kind = Kind::Key;
                line.name = lowerAscii(name);
                line.value = std::string(v);
            }
        }
    }
    line.raw = std::move(raw);
    return line;
}

bool ProfileText::crlf() const {
    // The first line feed of the file tells; so the style reads back the
    // same from the text this writes.
    return !lines_.empty() && lines_[0].terminated && !lines_[0].raw.empty() &&
           lines_[0].raw.back() == '\r';
}

bool ProfileText::isBlank(const Line& line) {
    std::string_view content = line.raw;
    if (!content.empty() && content.back() == '\r') content.remove_suffix(1);
    return trim(content).empty();
}

ProfileText::Line ProfileText::newLine(const std::string& text) const {
    std::string raw = text;
    if (crlf()) raw.push_back('\r');
    return parseLine(std::move(raw));
}

std::optional<std::pair<size_t, size_t>> ProfileText::sectionRange(std::string_view section) const {
    const std::string wanted = lowerAscii(trim(section));
    for (size_t i = 0; i < lines_.size(); ++i) {
        if (lines_[i].kind != Kind::Section || lines_[i].name != wanted) continue;
        size_t end = i + 1;
        while (end < lines_.size() && lines_[end].kind != Kind::Section)
            ++end;
        return std::make_pair(i + 1, end);
    }
    return std::nullopt;
}

std::optional<std::string> ProfileText::value(std::string_view section,
                                              std::string_view key) const {
    const auto range = sectionRange(section);
    if (!range) return std::nullopt;
    const std::string wanted = lowerAscii(trim(key));
    for (size_t i = range->first; i < range->second; ++i)
        if (lines_[i].kind == Kind::Key && lines_[i].name == wanted) return lines_[i].value;
    return std::nullopt;
}

std::unordered_map<std::string, std::string>
ProfileText::sectionValues(std::string_view section) const {
    std::unordered_map<std::string, std::string> values;
    const auto range = sectionRange(section);
    if (!range) return values;
    for (size_t i = range->first; i < range->second; ++i)
        if (lines_[i].kind == Kind::Key) values.emplace(lines_[i].name, lines_[i].value);
    return values;
}

void ProfileText::setValues(std::string_view section,
                            const std::vector<std::pair<std::string, std::string>>& keyValues) {
    // A last line without its line feed gets one before anything follows it.
    if (!lines_.empty() && !lines_.back().terminated) {
        lines_.back().terminated = true;
        if (crlf() && (lines_.back().raw.empty() || lines_.back().raw.back() != '\r'))
            lines_.back().raw += '\r';
    }
    auto range = sectionRange(section);
    if (!range) {
        if (!lines_.empty() && !isBlank(lines_.back())) lines_.push_back(newLine(""));
        lines_.push_back(newLine(joined({"[", section, "]"})));
        range = std::make_pair(lines_.size(), lines_.size());
    }
    // Where each key name of the section stands (its first line), and where
    // new keys go: after the section's last key, or right after its header.
    struct Place {
        bool added;
        size_t index; // into lines_, or into added
    };
    std::unordered_map<std::string, Place> places;
    size_t insertAt = range->first;
    for (size_t i = range->first; i < range->second; ++i) {
        if (lines_[i].kind != Kind::Key) continue;
        places.emplace(lines_[i].name, Place{false, i});
        insertAt = i + 1;
    }
    std::vector<Line> added;
    for (const auto& [key, value] : keyValues) {
        Line line = newLine(joined({key, "=", lineValue(value)}));
        auto [place, isNew] = places.emplace(line.name, Place{true, added.size()});
        if (isNew) {
            added.push_back(std::move(line));
        } else if (place->second.added) {
            added[place->second.index] = std::move(line);
        } else {
            lines_[place->second.index] = std::move(line);
        }
    }
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertAt),
                  std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
}

std::string ProfileText::text() const {
    std::string out;
    if (byteOrderMark_) out += kByteOrderMark;
    for (const Line& line : lines_) {
        out += line.raw;
        if (line.terminated) out += '\n';
    }
    return out;
}

} // namespace kivrel
