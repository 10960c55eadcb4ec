// SPDX-License-Identifier: GPL-3.0-or-later
// The geometry rules of the main window, apart from any widget: how large
// the picture is drawn, where a remembered window position is put back on
// the screen, and which indicator a click on the picture hits.
#pragma once

namespace kivrel {
class DisplaySurface;
}

namespace kivrel::app {

struct Size {
    int width = 0;
    int height = 0;
};

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The window scales the menu offers: each surface pixel drawn as n x n.
inline constexpr int kMinWindowScale = 1;
inline constexpr int kMaxWindowScale = 3;

// The largest whole scale, at most wanted (at least 1), at which the
// picture fits the space.
int fittingScale(Size picture, Size space, int wanted);
// Whether the picture at this scale fits the space.
bool scaleFits(Size picture, Size space, int scale);

// Where a window of the given outer size goes when it was last at
// (x, y): the place is kept unless the window would leave the screen's
// available area. On each axis a position before the area's start, or a
// window larger than the area, gives the area's start; a window sticking
// out past the far edge is centred on that axis.
struct Point {
    int x = 0;
    int y = 0;
};
Point placeWindow(Point remembered, Size window, Rect screen);

// The indicator under a point of the surface: 0 drive A, 1 drive B, 2 CAPS,
// 3 KANA, or kNoIndicator. Nothing is hit while the indicators are hidden.
inline constexpr int kNoIndicator = 4;
int indicatorHitTest(const DisplaySurface& display, int x, int y);

} // namespace kivrel::app
