// Printer port 0x22. (Placeholder: output dropped.)
#pragma once

#include <cstdint>

namespace kivrel {

class Printer {
public:
    void writePort(uint8_t value) { (void)value; }
};

} // namespace kivrel
