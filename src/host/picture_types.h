// SPDX-License-Identifier: GPL-3.0-or-later
// The picture as a machine hands it to a host: colours, dot rectangles and
// what changed since the host last looked.
#pragma once

#include <algorithm>
#include <cstdint>

namespace kivrel {

// A colour as the host shows it: 8 bits each of red, green and blue.
struct HostColour {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    friend bool operator==(const HostColour&, const HostColour&) = default;
};

// A rectangle of dots; right and bottom are exclusive.
struct DotRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool empty() const { return right <= left || bottom <= top; }
    // The smallest rectangle holding both (an empty one adds nothing).
    DotRect united(const DotRect& other) const {
        if (other.empty()) return *this;
        if (empty()) return other;
        return {std::min(left, other.left), std::min(top, other.top), std::max(right, other.right),
                std::max(bottom, other.bottom)};
    }
    friend bool operator==(const DotRect&, const DotRect&) = default;
};

struct PictureChanges {
    DotRect drawn;         // dots drawn since the last take (empty: none)
    bool whole = false;    // everything must be shown again
    bool colours = false;  // a slot colour changed
    bool border = false;   // the border slot changed
    bool geometry = false; // the picture's size changed
    bool any() const { return !drawn.empty() || whole || colours || border || geometry; }
};

} // namespace kivrel
