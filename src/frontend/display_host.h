// SPDX-License-Identifier: GPL-3.0-or-later
// What the display surface asks of the host program: show a rectangle of
// the off-screen picture surface, follow a changed 256-colour palette, and
// size the window to the surface. The surface itself (pixels, layout,
// border, indicators, splash) is plain memory kept by display_surface.h;
// the desktop program only copies it to the screen, scaled as it likes.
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
};

// Counts what was asked; used by the headless runner and by tests.
class CountingDisplayHost final : public DisplayHost {
  public:
    void present(const SurfaceView&, const SurfaceRect& rect) override {
        ++presents;
        lastRect = rect;
    }
    void paletteChanged(const SurfaceView&) override { ++paletteChanges; }
    void resizeWindow(int clientWidth, int clientHeight) override {
        ++resizes;
        lastClientWidth = clientWidth;
        lastClientHeight = clientHeight;
    }

    uint64_t presents = 0;
    uint64_t paletteChanges = 0;
    uint64_t resizes = 0;
    SurfaceRect lastRect;
    int lastClientWidth = 0;
    int lastClientHeight = 0;
};

} // namespace kivrel
