// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/window_layout.h"

#include <algorithm>

#include "frontend/display_surface.h"

namespace kivrel::app {

bool scaleFits(Size picture, Size space, int scale) {
    return picture.width * scale <= space.width && picture.height * scale <= space.height;
}

int fittingScale(Size picture, Size space, int wanted) {
    int scale = std::max(wanted, 1);
    while (scale > 1 && !scaleFits(picture, space, scale))
        --scale;
    return scale;
}

namespace {
int placeOnAxis(int remembered, int length, int start, int available) {
    if (remembered < start || length > available) return start;
    if (remembered + length > start + available) return start + (available - length) / 2;
    return remembered;
}
} // namespace

Point placeWindow(Point remembered, Size window, Rect screen) {
    return {placeOnAxis(remembered.x, window.width, screen.x, screen.width),
            placeOnAxis(remembered.y, window.height, screen.y, screen.height)};
}

int indicatorHitTest(const DisplaySurface& display, int x, int y) {
    DisplaySurface::IndicatorShape shape;
    bool inRow = false;
    if (!display.indicatorPlacement(shape, inRow)) return kNoIndicator;
    for (int i = 0; i < DisplaySurface::kIndicators; ++i) {
        const int left =
            inRow ? display.marginX + shape.dx + DisplaySurface::kIndicatorSpacing * i : shape.dx;
        const int top = inRow ? display.marginY + shape.dy + display.pictureHeight()
                              : display.marginY + shape.dy + DisplaySurface::kIndicatorSpacing * i;
        if (x >= left && x < left + shape.width && y >= top && y < top + shape.height) return i;
    }
    return kNoIndicator;
}

} // namespace kivrel::app
