// Kanji ROM port. (Placeholder: every glyph reads 0.)
#pragma once

#include <cstdint>
#include <string>

namespace kivrel {

struct SystemPortState;

class KanjiRom {
public:
    explicit KanjiRom(SystemPortState& state) : state_(state) {}
    void load(const std::string& path) { (void)path; }
    void writePort(uint8_t port, uint8_t value) { (void)port, (void)value; }
    uint8_t readPort(uint16_t port) { return (void)port, 0; }

private:
    [[maybe_unused]] SystemPortState& state_;
};

} // namespace kivrel
