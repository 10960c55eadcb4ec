// SPDX-License-Identifier: GPL-3.0-or-later
#include "video/picture.h"

#include <algorithm>

namespace kivrel {

void Picture::resize(int width, int height) {
    // Negative sizes become 0. Every dot is reset to 0, and both the geometry and whole changes
    // are set.
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    dots_.assign(static_cast<size_t>(width_) * height_, 0);
    changes_.geometry = true;
    changes_.whole = true;
}

void Picture::addDrawn(const DotRect& rect) {
    // Drawn rectangles accumulate as one union until taken.
    changes_.drawn = changes_.drawn.united(rect);
}

PictureChanges Picture::takeChanges() {
    // The changes are copied out and then cleared, so each change is reported once.
    PictureChanges taken = changes_;
    changes_ = {};
    return taken;
}

} // namespace kivrel
