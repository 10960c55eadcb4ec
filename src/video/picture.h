// SPDX-License-Identifier: GPL-3.0-or-later
// The machine's picture: its own dot grid as the CRT controller shapes it
// (8 dots a column, 8 raster lines a row; a 40-column character is 16 dots
// wide), one byte per dot holding a host colour slot number 0x40-0x62
// (video_memory.h), and the slot colours to show them in.
//
// The renderer draws changed cells into it; what changed since a front-end
// last looked is gathered here, in one place: the rectangle of dots drawn,
// or the whole picture, a change of the slot colours, of the border and of
// the picture's size. A front-end takes the changes once per shown frame and
// turns the dots into pixels of its own surface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/picture_types.h"

namespace kivrel {

class Picture {
  public:
    // A new picture is the default size and has not changed size: a host
    // lays its surface out from it as it is, and draws it whole.
    Picture() {
        resize(640, 200);
        changes_.geometry = false;
    }

    // A new size (the CRT controller's columns and rows): every dot black
    // (0, which no slot uses) until drawn, and the whole picture changed.
    void resize(int width, int height);
    int width() const { return width_; }
    int height() const { return height_; }
    uint8_t* row(int y) { return dots_.data() + static_cast<size_t>(y) * width_; }
    const uint8_t* row(int y) const { return dots_.data() + static_cast<size_t>(y) * width_; }
    const uint8_t* dots() const { return dots_.data(); }

    // ---- changes ----
    void addDrawn(const DotRect& rect);
    void markWhole() { changes_.whole = true; }
    void markColours() { changes_.colours = true; }
    void markBorder() { changes_.border = true; }
    const PictureChanges& changes() const { return changes_; }
    // Returns the changes gathered so far and starts again with none.
    PictureChanges takeChanges();

  private:
    std::vector<uint8_t> dots_;
    int width_ = 0;
    int height_ = 0;
    PictureChanges changes_;
};

} // namespace kivrel
