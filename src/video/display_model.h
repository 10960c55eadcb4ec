// Host display model: the off-screen picture surface in plain memory, its
// layout in a window or on a full screen, the border around the picture,
// the drive and lock indicators, the start-up splash, the 256-colour host
// palette and the present of changed rectangles to the host program.
//
// Layout: the picture (displayWidth x displayHeight of the CRT controller)
// sits at (marginX, marginY) in the surface. In a window the surface is the
// picture plus 20 pixels on every side (at most 680 x 552); full screen it
// is 640 x 480 (640 x 400 with Line400) with the picture centred.
//
// Pixel formats: 8 bits (palette indices; the picture uses entries 64-98,
// which are the host colour slots 0x40-0x62), 16, 24 and 32 bits.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "host/display_host.h"
#include "host/pixel_format.h"

namespace kivrel {

class Crtc;
class HostClock;
class Renderer;
class VideoMemory;
struct Settings;

class DisplayModel {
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

    struct Wiring {
        const Crtc& crtc; // the picture size, read already while constructing
        VideoMemory& video;
        Renderer& renderer;
        const Settings& settings;
        DisplayHost* host; // the host program's display; null: presents go nowhere
        HostClock* clock;  // its milliseconds choose the splash picture; may be null
    };

    explicit DisplayModel(const Wiring& wiring);
    DisplayModel(const DisplayModel&) = delete;
    DisplayModel& operator=(const DisplayModel&) = delete;

    // ---- lifetime ----
    // Creates the picture surface in the given format: slots reloaded, the
    // host palette built (8 bits), indicators and, with DispSplash, a splash
    // picture. False for a format that is not 8, 16, 24 or 32 bits.
    bool create(const PixelFormat& format);
    void release();
    bool created() const { return created_; }
    const PixelFormat& pixelFormat() const { return format_; }

    // ---- layout ----
    // Surface size and margins from the CRT controller's picture size.
    void layout();
    // A new surface at the layout's size, cleared to colour 0, border repainted.
    void recreateSurface();
    // Window mode: asks the host to size the client area to the surface.
    void resizeWindow();
    // R1 or R6 changed the picture size: layout, new surface, window size,
    // full re-composite.
    void geometryChanged();

    // ---- per shown frame ----
    // A changed palette: pushed to the host on 8-bit surfaces, otherwise
    // every cell is composited again.
    void applyPaletteChange();
    void pushPalette();
    // Fills the margins with the border colour and redraws the indicators.
    void repaintBorder();
    // Shows the changed rectangle (presentPending 1) or the whole surface
    // (presentPending 2, or while the splash is up).
    void present();
    // The end of a shown frame: a changed palette, changed character
    // patterns, the render pass, the border and the present, each when the
    // video memory asks for it. True when a picture was presented.
    bool presentFrame();
    // Between frames: the whole picture rendered and presented at once.
    void redrawNow();

    // ---- indicators and splash ----
    // State 0 or 1, or -1 to draw again with the stored state.
    void setIndicator(int index, int state);
    // The shape set for DispLED (0 none, 1 small, 2 large; others small).
    void chooseIndicatorLayout();
    // The shape in force where the indicators stand now; false when none is drawn.
    bool indicatorPlacement(IndicatorShape& shape, bool& inRow) const;
    // Removes the splash picture and redraws what it covered.
    void endSplash();

    // ---- surface access ----
    struct Canvas {
        uint8_t* pixels = nullptr; // null when there is no surface
        int width = 0;
        int height = 0;
        int pitch = 0;
        int bytesPerPixel = 0;
        int marginX = 0;
        int marginY = 0;
    };
    Canvas lockSurface();
    SurfaceView view() const;
    // The colour shown at a surface pixel (through the palette on 8 bits).
    HostColour colourAt(int x, int y) const;
    const std::array<HostColour, 256>& hostPalette() const { return palette_; }
    // The picture's size (the CRT controller's displayWidth and displayHeight).
    int pictureWidth() const;
    int pictureHeight() const;

    // ---- layout values ----
    bool fullScreen = false;
    int surfaceWidth = 0;
    int surfaceHeight = 0;
    int marginX = kWindowMargin;
    int marginY = kWindowMargin;
    int fullScreenHeight = 480;
    // Seconds the splash stays; counted down by the main loop.
    uint16_t splashCountdown = 0;
    std::array<uint8_t, kIndicators> indicatorStates{};

  private:
    void fillRect(int x, int y, int width, int height, const std::array<uint8_t, 4>& pixel);
    void drawSprite(int x, int y, int spriteX, int spriteY, int width, int height);
    void drawSplash();
    std::array<uint8_t, 4> pixelFor(HostColour colour) const;
    uint8_t nearestSystemEntry(HostColour colour) const;
    // Changed patterns reach their cells; the renderer runs when asked (or always).
    void drawPicture(bool always);

    Wiring w_;

    bool created_ = false;
    PixelFormat format_ = PixelFormat::bgrx32();
    std::vector<uint8_t> surface_;
    // The allocated surface's size; the layout values may run ahead of it.
    int canvasWidth_ = 0;
    int canvasHeight_ = 0;
    std::array<HostColour, 256> palette_{};
    // The sprite sheet and the splash picture in the surface's pixel format.
    std::vector<uint8_t> indicatorSheet_;
    std::vector<uint8_t> splash_;
    std::vector<uint8_t> splashOpaque_; // 1 where the splash is not black
    IndicatorShape rowShape_ = kSmallRow;
    IndicatorShape columnShape_ = kSmallColumn;
    bool indicatorsShown_ = true;
};

} // namespace kivrel
