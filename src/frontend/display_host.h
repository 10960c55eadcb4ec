// SPDX-License-Identifier: GPL-3.0-or-later
// What the display surface asks of the host program: show a rectangle of
// the off-screen picture surface, follow a changed 256-colour palette, and
// size the window to the surface. The surface itself (pixels, layout,
// border, indicators, splash) is plain memory kept by display_surface.h;
// the desktop program copies it to the screen, scaled as it likes, and
// may draw the picture area from the machine's dots itself (PictureSource).
#pragma once

#include <array>
#include <cstdint>

#include "frontend/pixel_format.h"

namespace kivrel {

// Right and bottom are exclusive.
struct SurfaceRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool empty() const { return right <= left || bottom <= top; }
    friend bool operator==(const SurfaceRect&, const SurfaceRect&) = default;
};

// The machine's picture, for a host that draws the surface's picture area
// itself (DisplayHost::drawsPicture): the dots and the surface pixel of
// every dot value. Dot (x, y) stands on the surface pixels (left + x,
// top + 2y) and (left + x, top + 2y + 1); what falls outside the surface
// is not shown.
struct PictureSource {
    const uint8_t* dots = nullptr; // top row first
    int width = 0;
    int height = 0;
    int pitch = 0; // bytes from one dot row to the next
    int left = 0;
    int top = 0;
    // The surface's pixel bytes for each dot value (8 bits: a palette index).
    const std::array<std::array<uint8_t, 4>, 256>* pixels = nullptr;
};

// A read-only view of the picture surface, valid until the next call into
// the machine.
struct SurfaceView {
    const uint8_t* pixels = nullptr; // top row first
    int width = 0;
    int height = 0;
    int pitch = 0; // bytes from one row to the next
    PixelFormat format;
    // The host palette (8-bit surfaces): entries 64-98 are the picture's
    // colours, the others the host's own.
    const std::array<HostColour, 256>* palette = nullptr;
    // Set for a host that draws the picture itself: the picture area of
    // the pixels above is then not drawn, the dots are here.
    const PictureSource* picture = nullptr;
};

class DisplayHost {
  public:
    virtual ~DisplayHost() = default;
    // Copies the rectangle of the surface to the screen at the same place
    // (the window's client area, or the whole screen in full-screen mode).
    virtual void present(const SurfaceView& surface, const SurfaceRect& rect) = 0;
    // 8-bit surfaces: the palette changed; what is shown takes the new
    // colours at once, without a present.
    virtual void paletteChanged(const SurfaceView& surface) = 0;
    // Window mode: the surface changed size; the client area follows it.
    virtual void resizeWindow(int clientWidth, int clientHeight) = 0;
    // True when the host draws the picture area from the machine's dots
    // itself (SurfaceView::picture), one pass from the dots to the screen:
    // the surface then draws only the border, the lamps and the splash
    // every frame, and its picture area when somebody reads it.
    virtual bool drawsPicture() const { return false; }
};

// Counts what was asked; used by the headless runner and by tests.
class CountingDisplayHost final : public DisplayHost {
  public:
    void present(const SurfaceView& surface, const SurfaceRect& rect) override {
        ++presents;
        lastRect = rect;
        lastPicture = surface.picture ? *surface.picture : PictureSource{};
    }
    void paletteChanged(const SurfaceView&) override { ++paletteChanges; }
    void resizeWindow(int clientWidth, int clientHeight) override {
        ++resizes;
        lastClientWidth = clientWidth;
        lastClientHeight = clientHeight;
    }
    bool drawsPicture() const override { return takesPicture; }

    bool takesPicture = false;

    uint64_t presents = 0;
    uint64_t paletteChanges = 0;
    uint64_t resizes = 0;
    SurfaceRect lastRect;
    PictureSource lastPicture; // dots null: the last present drew the picture itself
    int lastClientWidth = 0;
    int lastClientHeight = 0;
};

} // namespace kivrel
