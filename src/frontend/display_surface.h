// SPDX-License-Identifier: GPL-3.0-or-later
// The picture as a host shows it: the machine's dots (machine.h's picture)
// turned into pixels of an off-screen surface in plain memory, in the
// host's pixel format, with the border around the picture, the drive and
// lock lamps, the start-up splash, the 256-colour host palette, and the
// present of changed rectangles to the host program (DisplayHost).
//
// Layout: the picture (the machine's picture width x twice its height:
// every dot row is shown on two lines) sits at (marginX, marginY) in the
// surface. In a window the surface is the picture plus 20 pixels on every
// side (at most 680 x 552; a larger picture keeps the surface it had and is
// cut); full screen it is 640 x 480 (640 x 400 with Line400) with the
// picture centred.
//
// Pixel formats: 8 bits (palette indices; the picture uses entries 64-98,
// which are the host colour slots 0x40-0x62), 16, 24 and 32 bits.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "frontend/display_host.h"
#include "frontend/pixel_format.h"
#include "machine/machine.h"

namespace kivrel {

class DisplaySurface {
  public:
    static constexpr int kWindowMargin = 20;
    static constexpr int kMaxWindowWidth = 680;
    static constexpr int kMaxWindowHeight = 552;
    static constexpr int kDefaultWindowWidth = 680;
    static constexpr int kDefaultWindowHeight = 440;
    static constexpr int kFullScreenWidth = 640;
    static constexpr int kSplashWidth = 128;
    static constexpr int kSplashHeight = 64;
    static constexpr int kSplashPictures = 5;
    // The palette entries of the host colour slots 0x40-0x62.
    static constexpr int kFirstSlotEntry = 64;
    static constexpr int kSlotEntries = 35;
    static constexpr uint8_t kBorderSlot = 0x62;

    // Indicators, in their order in the overlay and in the sprite sheet.
    enum Indicator : int { kDriveA = 0, kDriveB = 1, kCapsLock = 2, kKanaLock = 3 };
    static constexpr int kIndicators = 4;
    // Where an indicator stands and where its sprites are: indicator i in
    // state s is the sheet rectangle (spriteX + width * s, spriteY + height * i).
    struct IndicatorShape {
        int dx, dy;
        int width, height;
        int spriteX, spriteY;
    };
    static constexpr IndicatorShape kSmallRow{4, 5, 22, 10, 32, 84};
    static constexpr IndicatorShape kSmallColumn{4, 25, 10, 21, 56, 0};
    static constexpr IndicatorShape kLargeRow{4, 2, 28, 16, 0, 0};
    static constexpr IndicatorShape kLargeColumn{2, 25, 16, 28, 0, 64};
    static constexpr int kIndicatorSpacing = 32;

    // The host palette's own colours, around the picture's entries 64-98:
    // the twenty fixed colours in entries 0-9 and 246-255, black elsewhere.
    static const std::array<HostColour, 256>& systemPalette();

    // What the surface follows of the program's settings.
    struct Options {
        uint8_t dispLed = 1;     // lamps: 0 none, 1 small, 2 large
        bool dispSplash = false; // the start-up splash
        bool line400 = false;    // full screen 640 x 400 instead of 640 x 480
    };

    // host: the host program's display (null: presents go nowhere); clock:
    // its milliseconds choose the splash picture (may be null).
    DisplaySurface(Machine& machine, DisplayHost* host, HostClock* clock = nullptr);
    DisplaySurface(const DisplaySurface&) = delete;
    DisplaySurface& operator=(const DisplaySurface&) = delete;

    Options options;

    // ---- lifetime ----
    // Creates the surface in the given format: the host palette built
    // (8 bits), the lamps, the whole picture drawn and, with dispSplash, a
    // splash picture. False for a format that is not 8, 16, 24 or 32 bits.
    bool create(const PixelFormat& format);
    void release();
    bool created() const { return created_; }
    const PixelFormat& pixelFormat() const { return format_; }

    // ---- layout ----
    // Surface size and margins from the picture's size.
    void layout();
    // A new surface at the layout's size, the picture and border drawn.
    void recreateSurface();
    // Window mode: asks the host to size the client area to the surface.
    void resizeWindow();

    // ---- per shown frame ----
    // What the machine changed since the last call (dots, colours, border,
    // size) and the lamps are brought onto the surface and presented.
    // True when something was presented.
    bool update();
    // The whole picture drawn again and presented (between frames).
    void redrawNow();
    // 8 bits: the slot colours into the host palette, told to the host.
    void pushPalette();
    // Fills the margins with the border colour and redraws the indicators.
    void repaintBorder();
    // Shows the whole surface.
    void presentAll();

    // ---- indicators and splash ----
    // State 0 or 1, or -1 to draw again with the stored state.
    void setIndicator(int index, int state);
    // The shape set for dispLed (0 none, 1 small, 2 large; others small).
    void chooseIndicatorLayout();
    // The shape in force where the indicators stand now; false when none is drawn.
    bool indicatorPlacement(IndicatorShape& shape, bool& inRow) const;
    // Seconds the splash stays; counted down by the program's title tick.
    uint16_t splashCountdown = 0;
    // Removes the splash picture and redraws what it covered.
    void endSplash();

    // ---- surface access ----
    // The whole surface, its picture area drawn (also when the host draws
    // the picture itself and the surface left it undrawn).
    SurfaceView view() const;
    // The colour shown at a surface pixel (through the palette on 8 bits).
    HostColour colourAt(int x, int y) const;
    const std::array<HostColour, 256>& hostPalette() const { return palette_; }
    // The picture's size on the surface (twice the machine's dot rows).
    int pictureWidth() const;
    int pictureHeight() const;

    // ---- layout values ----
    bool fullScreen = false;
    int surfaceWidth = 0;
    int surfaceHeight = 0;
    int marginX = kWindowMargin;
    int marginY = kWindowMargin;
    int fullScreenHeight = 480;
    std::array<uint8_t, kIndicators> indicatorStates{};

  private:
    void fillRect(int x, int y, int width, int height, const std::array<uint8_t, 4>& pixel);
    void drawSprite(int x, int y, int spriteX, int spriteY, int width, int height);
    void drawSplash();
    bool splashShown() const { return splashCountdown != 0 && !splash_.empty(); }
    void present(const SurfaceRect& rect);
    // The view handed to the host: with the machine's dots when the host
    // draws the picture, its picture area then possibly undrawn.
    SurfaceView hostView();
    // The surface's memory as it is, its picture area possibly undrawn.
    SurfaceView pixelsView() const;
    // True while the host draws the picture area (never under the splash).
    bool pictureLeftToHost() const;
    // Dots to be shown: drawn now, or left to the host and noted as undrawn.
    void showDots(const DotRect& rect);
    // The undrawn dots drawn onto the surface.
    void completePicture() const;
    std::array<uint8_t, 4> pixelFor(HostColour colour) const;
    uint8_t nearestSystemEntry(HostColour colour) const;
    // The slots' pixel bytes from the machine's colours.
    void updateSlotPixels();
    // Dots of the picture onto the surface, each dot row on two lines.
    void drawDots(const DotRect& rect) const;
    // The surface rectangle showing a rectangle of dots.
    SurfaceRect surfaceRectOf(const DotRect& rect) const;
    // The lamps whose state changed are drawn; true when one was.
    bool followLamps();

    Machine& machine_;
    DisplayHost* host_;
    HostClock* clock_;

    bool created_ = false;
    PixelFormat format_ = PixelFormat::bgrx32();
    // Mutable: the picture area is drawn on the first read after the host
    // showed the dots itself.
    mutable std::vector<uint8_t> surface_;
    mutable DotRect undrawn_;
    PictureSource source_;
    // The allocated surface's size; the layout values may run ahead of it.
    int canvasWidth_ = 0;
    int canvasHeight_ = 0;
    std::array<HostColour, 256> palette_{};
    std::array<std::array<uint8_t, 4>, 256> slotPixels_{};
    // The sprite sheet and the splash picture in the surface's pixel format.
    std::vector<uint8_t> indicatorSheet_;
    std::vector<uint8_t> splash_;
    std::vector<uint8_t> splashOpaque_; // 1 where the splash is not black
    IndicatorShape rowShape_ = kSmallRow;
    IndicatorShape columnShape_ = kSmallColumn;
    bool indicatorsShown_ = true;
};

} // namespace kivrel
