// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontend/display_surface.h"

#include <algorithm>
#include <cstring>

#include "frontend/builtin_images.h"

namespace kivrel {

namespace {

constexpr std::array<HostColour, 256> makeSystemPalette() {
    std::array<HostColour, 256> p{};
    const HostColour low[10] = {{0x00, 0x00, 0x00}, {0x80, 0x00, 0x00}, {0x00, 0x80, 0x00},
                                {0x80, 0x80, 0x00}, {0x00, 0x00, 0x80}, {0x80, 0x00, 0x80},
                                {0x00, 0x80, 0x80}, {0xC0, 0xC0, 0xC0}, {0xC0, 0xDC, 0xC0},
                                {0xA6, 0xCA, 0xF0}};
    const HostColour high[10] = {{0xFF, 0xFB, 0xF0}, {0xA0, 0xA0, 0xA4}, {0x80, 0x80, 0x80},
                                 {0xFF, 0x00, 0x00}, {0x00, 0xFF, 0x00}, {0xFF, 0xFF, 0x00},
                                 {0x00, 0x00, 0xFF}, {0xFF, 0x00, 0xFF}, {0x00, 0xFF, 0xFF},
                                 {0xFF, 0xFF, 0xFF}};
    for (int i = 0; i < 10; ++i) {
        p[i] = low[i];
        p[246 + i] = high[i];
    }
    return p;
}
constexpr std::array<HostColour, 256> kSystemPalette = makeSystemPalette();

const builtin::Image& splashPicture(uint32_t index) {
    switch (index % DisplaySurface::kSplashPictures) {
    case 0: return builtin::splash1;
    case 1: return builtin::splash2;
    case 2: return builtin::splash3;
    case 3: return builtin::splash4;
    default: return builtin::splash5;
    }
}

// The part of a w x h rectangle at (x, y) that lies inside a surface.
struct Clip {
    int x0, y0, x1, y1; // surface coordinates, exclusive ends
    bool empty() const { return x1 <= x0 || y1 <= y0; }
};
Clip clip(int x, int y, int w, int h, int surfaceWidth, int surfaceHeight) {
    return {std::max(x, 0), std::max(y, 0), std::min(x + w, surfaceWidth),
            std::min(y + h, surfaceHeight)};
}

} // namespace

const std::array<HostColour, 256>& DisplaySurface::systemPalette() {
    return kSystemPalette;
}

DisplaySurface::DisplaySurface(Machine& machine, DisplayHost* host, HostClock* clock)
    : machine_(machine), host_(host), clock_(clock) {
    layout();
}

int DisplaySurface::pictureWidth() const {
    return machine_.picture().width;
}
int DisplaySurface::pictureHeight() const {
    return 2 * machine_.picture().height;
}

// ---------------------------------------------------------------- lifetime

bool DisplaySurface::create(const PixelFormat& format) {
    // An invalid format returns false before release(), so an existing surface and its format stay
    // as they were.
    if (!format.valid()) return false;
    // Frees the old pixel, indicator and splash buffers before they are rebuilt in the new format.
    release();
    format_ = format;
    created_ = true;

    // The palette starts as the fixed system entries; the slot range is then overwritten with the
    // machine's current colours.
    palette_ = kSystemPalette;
    // Needs format_ already set, since the slot pixels are palette indices for an indexed format
    // and encoded colours otherwise.
    updateSlotPixels();
    const auto& colours = *machine_.picture().colours;
    for (int i = 0; i < kSlotEntries; ++i)
        palette_[kFirstSlotEntry + i] = colours[static_cast<size_t>(kFirstSlotEntry + i)];

    const int bpp = format_.bytesPerPixel();
    // The indicator sheet is converted once into the surface's pixel format, so drawSprite can
    // copy rows of it with memcpy.
    const builtin::Image& sheet = builtin::indicators;
    indicatorSheet_.resize(static_cast<size_t>(sheet.width) * sheet.height * bpp);
    for (int y = 0; y < sheet.height; ++y)
        for (int x = 0; x < sheet.width; ++x)
            std::memcpy(&indicatorSheet_[(static_cast<size_t>(y) * sheet.width + x) * bpp],
                        pixelFor(sheet.at(x, y)).data(), bpp);

    indicatorStates.fill(0);
    // Order matters: the indicator shapes and the layout must be set before recreateSurface, whose
    // repaintBorder places and draws the indicators.
    chooseIndicatorLayout();
    layout();
    recreateSurface();

    if (options.dispSplash) {
        // The clock tick divided by 16 picks the splash picture, so which one appears varies from
        // start to start; without a clock the first is used.
        const builtin::Image& picture = splashPicture(clock_ ? clock_->tickMilliseconds() / 16 : 0);
        splash_.resize(static_cast<size_t>(kSplashWidth) * kSplashHeight * bpp);
        splashOpaque_.resize(static_cast<size_t>(kSplashWidth) * kSplashHeight);
        for (int y = 0; y < kSplashHeight; ++y) {
            for (int x = 0; x < kSplashWidth; ++x) {
                const HostColour c = picture.at(x, y);
                const size_t i = static_cast<size_t>(y) * kSplashWidth + x;
                // Pure black pixels are marked transparent here, and drawSplash leaves the picture
                // under them showing.
                splashOpaque_[i] = (c.red | c.green | c.blue) != 0;
                std::memcpy(&splash_[i * bpp], pixelFor(c).data(), bpp);
            }
        }
        splashCountdown = 3;
    }
    return true;
}

// Clearing created_ makes every drawing and view call return early until create succeeds again.
void DisplaySurface::release() {
    created_ = false;
    undrawn_ = {};
    canvasWidth_ = 0;
    canvasHeight_ = 0;
    surface_.clear();
    // shrink_to_fit releases the pixel memory itself, not only the contents.
    surface_.shrink_to_fit();
    indicatorSheet_.clear();
    splash_.clear();
    splashOpaque_.clear();
}

// For an indexed format only the first byte is used, holding the nearest palette index; the rest
// stay zero.
std::array<uint8_t, 4> DisplaySurface::pixelFor(HostColour colour) const {
    if (format_.indexed()) return {nearestSystemEntry(colour), 0, 0, 0};
    return format_.encode(colour);
}

// Picks the fixed palette entry with the smallest squared RGB distance. The slot entries are
// skipped because the machine can change them. Ties keep the lower index, since only a strictly
// smaller distance replaces the best. Example: (0x70,0,0) is 256 from entry 1 (0x80,0,0) and 12544
// from entry 0, so entry 1 wins.
uint8_t DisplaySurface::nearestSystemEntry(HostColour colour) const {
    int best = 0;
    long bestDistance = -1;
    for (int i = 0; i < 256; ++i) {
        if (i >= kFirstSlotEntry && i < kFirstSlotEntry + kSlotEntries) continue;
        const HostColour& e = kSystemPalette[i];
        const long dr = e.red - colour.red, dg = e.green - colour.green, db = e.blue - colour.blue;
        const long distance = dr * dr + dg * dg + db * db;
        if (bestDistance < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return static_cast<uint8_t>(best);
}

// Builds the pixel for all 256 dot values. Slot values map to their own palette index, or to the
// machine colour encoded. Any other value maps to index 0 or to encoded black.
void DisplaySurface::updateSlotPixels() {
    const auto& colours = *machine_.picture().colours;
    for (int value = 0; value < 256; ++value) {
        const bool slot = value >= kFirstSlotEntry && value < kFirstSlotEntry + kSlotEntries;
        if (format_.indexed())
            slotPixels_[static_cast<size_t>(value)] = {static_cast<uint8_t>(slot ? value : 0), 0, 0,
                                                       0};
        else
            slotPixels_[static_cast<size_t>(value)] =
                format_.encode(slot ? colours[static_cast<size_t>(value)] : HostColour{});
    }
}

// ---------------------------------------------------------------- layout

void DisplaySurface::layout() {
    const int width = pictureWidth();
    const int height = pictureHeight();
    // The full-screen height comes from options.line400. A picture that does not fit leaves the
    // previous size and margins untouched. Otherwise the picture is centred: a 200-row picture,
    // 400 lines high, in 480 gives marginY (480-400)/2 = 40.
    if (fullScreen) {
        fullScreenHeight = options.line400 ? 400 : 480;
        if (width > kFullScreenWidth || width <= 0 || height > fullScreenHeight || height <= 0)
            return;
        surfaceWidth = kFullScreenWidth;
        surfaceHeight = fullScreenHeight;
        marginX = (kFullScreenWidth - width) / 2;
        marginY = (fullScreenHeight - height) / 2;
        return;
    }
    // In window mode the margins are always kWindowMargin. An oversized or non-positive width or
    // height falls back to the previous surface size, or to the default when there was none.
    marginX = kWindowMargin;
    marginY = kWindowMargin;
    int w = width + 2 * kWindowMargin;
    int h = height + 2 * kWindowMargin;
    if (w > kMaxWindowWidth || w <= 0) w = surfaceWidth > 0 ? surfaceWidth : kDefaultWindowWidth;
    if (h > kMaxWindowHeight || h <= 0)
        h = surfaceHeight > 0 ? surfaceHeight : kDefaultWindowHeight;
    surfaceWidth = w;
    surfaceHeight = h;
}

// Allocates a zero-filled buffer of the laid-out size, then paints the border and the whole
// picture. undrawn_ is reset because the whole picture is shown again.
void DisplaySurface::recreateSurface() {
    if (!created_) return;
    canvasWidth_ = std::max(surfaceWidth, 0);
    canvasHeight_ = std::max(surfaceHeight, 0);
    surface_.assign(static_cast<size_t>(canvasWidth_) * canvasHeight_ * format_.bytesPerPixel(), 0);
    undrawn_ = {};
    repaintBorder();
    const PictureView picture = machine_.picture();
    showDots({0, 0, picture.width, picture.height});
}

void DisplaySurface::resizeWindow() {
    // Only in window mode is the host asked to resize; the full-screen size is fixed.
    if (!fullScreen && host_) host_->resizeWindow(surfaceWidth, surfaceHeight);
}

// ---------------------------------------------------------------- per shown frame

bool DisplaySurface::update() {
    // Changes are taken before the created check, so those made while no surface exists are
    // dropped rather than kept.
    PictureChanges changes = machine_.takePictureChanges();
    if (!created_ || surface_.empty()) return false;
    bool whole = changes.whole;
    // A geometry change resizes everything, so the whole surface is redrawn and presented.
    if (changes.geometry) {
        layout();
        recreateSurface();
        resizeWindow();
        whole = true;
    }
    if (changes.colours || changes.border) {
        updateSlotPixels();
        // Indexed pixels hold palette indices, so new colours need only a palette push and the
        // host recolours at once.
        if (format_.indexed()) {
            pushPalette();
        } else {
            // True-colour pixels hold their colour: everything is drawn again.
            repaintBorder();
            whole = true;
        }
    }
    // Lamp changes redraw indicators outside the picture, so the whole surface is presented.
    if (followLamps()) whole = true;
    const PictureView picture = machine_.picture();
    if (whole) {
        showDots({0, 0, picture.width, picture.height});
        presentAll();
        return true;
    }
    // Nothing drawn and nothing else changed: no present, and false tells the caller nothing was
    // shown.
    if (changes.drawn.empty()) return false;
    showDots(changes.drawn);
    present(surfaceRectOf(changes.drawn));
    return true;
}

void DisplaySurface::redrawNow() {
    // Asks the machine to redraw, then consumes the resulting changes. A geometry change is
    // applied even before the created check, and the whole surface is then repainted regardless.
    machine_.redrawPicture();
    const PictureChanges changes = machine_.takePictureChanges();
    if (changes.geometry) {
        layout();
        recreateSurface();
        resizeWindow();
    }
    if (!created_ || surface_.empty()) return;
    updateSlotPixels();
    repaintBorder();
    followLamps();
    const PictureView picture = machine_.picture();
    showDots({0, 0, picture.width, picture.height});
    presentAll();
}

// Copies the machine's slot colours into palette_ and tells the host; true-colour surfaces repaint
// instead.
void DisplaySurface::pushPalette() {
    if (!created_ || !format_.indexed()) return;
    const auto& colours = *machine_.picture().colours;
    for (int i = 0; i < kSlotEntries; ++i)
        palette_[kFirstSlotEntry + i] = colours[static_cast<size_t>(kFirstSlotEntry + i)];
    if (host_) host_->paletteChanged(hostView());
}

// Maps dot coordinates to surface pixels, doubling rows and clamping to the canvas. With margins
// 16, dots {0,10,8,12} give {16,36,24,40}.
SurfaceRect DisplaySurface::surfaceRectOf(const DotRect& rect) const {
    SurfaceRect r{marginX + rect.left, marginY + 2 * rect.top, marginX + rect.right,
                  marginY + 2 * rect.bottom};
    r.left = std::clamp(r.left, 0, canvasWidth_);
    r.top = std::clamp(r.top, 0, canvasHeight_);
    r.right = std::clamp(r.right, 0, canvasWidth_);
    r.bottom = std::clamp(r.bottom, 0, canvasHeight_);
    return r;
}

bool DisplaySurface::pictureLeftToHost() const {
    // While the splash is shown the surface draws the picture itself, because the splash must lie
    // over it.
    return host_ && host_->drawsPicture() && !splashShown();
}

// Either converts the dots now or only widens undrawn_, which completePicture draws when someone
// reads the surface.
void DisplaySurface::showDots(const DotRect& rect) {
    if (!pictureLeftToHost()) {
        drawDots(rect);
        return;
    }
    undrawn_ = undrawn_.united(rect);
}

// undrawn_ is cleared before drawing, so a nested call finds nothing left to do.
void DisplaySurface::completePicture() const {
    if (undrawn_.empty()) return;
    const DotRect rect = undrawn_;
    undrawn_ = {};
    drawDots(rect);
}

void DisplaySurface::drawDots(const DotRect& rect) const {
    if (!created_ || surface_.empty()) return;
    const PictureView picture = machine_.picture();
    const SurfaceRect target = surfaceRectOf(rect);
    if (target.empty()) return;
    const int bpp = format_.bytesPerPixel();
    const size_t pitch = static_cast<size_t>(canvasWidth_) * bpp;
    // The dots that land on the surface.
    const int x0 = target.left - marginX;
    const int x1 = target.right - marginX;
    const int count = x1 - x0;
    // The clipped columns must lie inside the picture's width, or nothing is drawn.
    if (x0 < 0 || x1 > picture.width) return;
    // Each dot row fills two surface lines: the second is a copy of the first.
    int convertedRow = -1;
    const uint8_t* converted = nullptr;
    const size_t rowBytes = static_cast<size_t>(count) * bpp;
    for (int line = target.top; line < target.bottom; ++line) {
        const int dotRow = (line - marginY) / 2;
        if (dotRow < 0 || dotRow >= picture.height) continue;
        const uint8_t* in = picture.dots + static_cast<size_t>(dotRow) * picture.pitch + x0;
        uint8_t* out = surface_.data() + static_cast<size_t>(line) * pitch +
                       static_cast<size_t>(target.left) * bpp;
        if (dotRow == convertedRow) {
            std::memcpy(out, converted, rowBytes);
            continue;
        }
        convertedRow = dotRow;
        converted = out;
        // One-byte and four-byte pixels get dedicated loops; other sizes copy bpp bytes per dot.
        switch (bpp) {
        case 1:
            for (int x = 0; x < count; ++x)
                out[x] = slotPixels_[in[x]][0];
            break;
        case 4:
            for (int x = 0; x < count; ++x)
                std::memcpy(out + 4 * x, slotPixels_[in[x]].data(), 4);
            break;
        default:
            for (int x = 0; x < count; ++x)
                std::memcpy(out + bpp * x, slotPixels_[in[x]].data(), static_cast<size_t>(bpp));
            break;
        }
    }
}

void DisplaySurface::fillRect(int x, int y, int width, int height,
                              const std::array<uint8_t, 4>& pixel) {
    // Clipping makes rectangles partly or wholly off the canvas safe to pass; an empty clip draws
    // nothing.
    const Clip c = clip(x, y, width, height, canvasWidth_, canvasHeight_);
    if (c.empty()) return;
    const int bpp = format_.bytesPerPixel();
    const size_t pitch = static_cast<size_t>(canvasWidth_) * bpp;
    uint8_t* first = surface_.data() + c.y0 * pitch + static_cast<size_t>(c.x0) * bpp;
    // The first row pixel by pixel, the others as copies of it.
    for (int xx = 0; xx < c.x1 - c.x0; ++xx)
        std::memcpy(first + xx * bpp, pixel.data(), bpp);
    const size_t rowBytes = static_cast<size_t>(c.x1 - c.x0) * bpp;
    uint8_t* row = first + pitch;
    for (int yy = c.y0 + 1; yy < c.y1; ++yy, row += pitch)
        std::memcpy(row, first, rowBytes);
}

// Paints the four strips around the picture in the border slot's pixel, then redraws each
// indicator in its current state (state -1) over them.
void DisplaySurface::repaintBorder() {
    if (!created_ || surface_.empty()) return;
    const auto& pixel = slotPixels_[kBorderSlot];
    const int pictureRight = marginX + pictureWidth();
    const int pictureBottom = marginY + pictureHeight();
    fillRect(0, 0, canvasWidth_, marginY, pixel);
    fillRect(0, pictureBottom, canvasWidth_, canvasHeight_ - pictureBottom, pixel);
    fillRect(0, 0, marginX, canvasHeight_, pixel);
    fillRect(pictureRight, 0, canvasWidth_ - pictureRight, canvasHeight_, pixel);
    for (int i = 0; i < kIndicators; ++i)
        setIndicator(i, -1);
}

void DisplaySurface::presentAll() {
    present({0, 0, canvasWidth_, canvasHeight_});
}

void DisplaySurface::present(const SurfaceRect& changed) {
    if (!created_ || surface_.empty()) return;
    SurfaceRect rect = changed;
    // While the splash is shown, any present covers the whole surface, after the pending picture
    // and then the splash are drawn.
    if (splashShown()) {
        completePicture(); // the splash lies over the picture
        drawSplash();
        rect = {0, 0, canvasWidth_, canvasHeight_};
    }
    if (host_ && !rect.empty()) host_->present(hostView(), rect);
}

// source_ is a member so the PictureSource pointer in the view stays valid after return, until the
// next hostView.
SurfaceView DisplaySurface::hostView() {
    SurfaceView v = pixelsView();
    if (!v.pixels) return v;
    if (pictureLeftToHost()) {
        const PictureView picture = machine_.picture();
        source_ = {picture.dots, picture.width, picture.height, picture.pitch,
                   marginX,      marginY,       &slotPixels_};
        v.picture = &source_;
    } else {
        // A host that took the dots before gets them drawn again.
        completePicture();
    }
    return v;
}

// ---------------------------------------------------------------- indicators and splash

bool DisplaySurface::followLamps() {
    // Indicator indexes 0-3 are drive A, drive B, caps and kana. Only those whose state changed
    // are redrawn, and true reports any change.
    const Lamps lamps = machine_.lamps();
    const std::array<bool, kIndicators> lit{lamps.driveA, lamps.driveB, lamps.caps, lamps.kana};
    bool changed = false;
    for (int i = 0; i < kIndicators; ++i) {
        const uint8_t state = lit[static_cast<size_t>(i)] ? 1 : 0;
        if (indicatorStates[static_cast<size_t>(i)] == state) continue;
        setIndicator(i, state);
        changed = true;
    }
    return changed;
}

void DisplaySurface::chooseIndicatorLayout() {
    // dispLed 0 hides the indicators, 2 picks the large shapes, and any other value the small
    // ones.
    indicatorsShown_ = options.dispLed != 0;
    if (options.dispLed == 2) {
        rowShape_ = kLargeRow;
        columnShape_ = kLargeColumn;
    } else {
        rowShape_ = kSmallRow;
        columnShape_ = kSmallColumn;
    }
}

// The indicators prefer a row under the picture when the vertical margin is wide enough, else a
// column in the left margin. They are not drawn when neither margin is wide enough.
bool DisplaySurface::indicatorPlacement(IndicatorShape& shape, bool& inRow) const {
    if (!indicatorsShown_) return false;
    if (marginY >= kWindowMargin) {
        shape = rowShape_;
        inRow = true;
        return true;
    }
    if (marginX >= kWindowMargin) {
        shape = columnShape_;
        inRow = false;
        return true;
    }
    return false;
}

void DisplaySurface::setIndicator(int index, int state) {
    if (index < 0 || index >= kIndicators) return;
    // The state is recorded even when nothing can be drawn, so a later repaintBorder shows it. A
    // negative state keeps the stored one.
    if (state >= 0) indicatorStates[static_cast<size_t>(index)] = state != 0 ? 1 : 0;
    IndicatorShape shape;
    bool inRow;
    if (!created_ || surface_.empty() || !indicatorPlacement(shape, inRow)) return;
    const int x = inRow ? marginX + shape.dx + kIndicatorSpacing * index : shape.dx;
    const int y = inRow ? marginY + pictureHeight() + shape.dy
                        : marginY + shape.dy + kIndicatorSpacing * index;
    // The sheet holds each indicator in its own sprite row, with off and on side by side: index 2
    // lit reads at (spriteX + width, spriteY + 2·height).
    drawSprite(x, y, shape.spriteX + shape.width * indicatorStates[static_cast<size_t>(index)],
               shape.spriteY + shape.height * index, shape.width, shape.height);
}

void DisplaySurface::drawSprite(int x, int y, int spriteX, int spriteY, int width, int height) {
    const Clip c = clip(x, y, width, height, canvasWidth_, canvasHeight_);
    if (c.empty()) return;
    const int bpp = format_.bytesPerPixel();
    const int sheetWidth = builtin::indicators.width;
    for (int yy = c.y0; yy < c.y1; ++yy) {
        const int sy = spriteY + (yy - y);
        // The source offset shifts by as much as the clip cut from the left and top, so a partly
        // hidden sprite keeps its place.
        const int sx = spriteX + (c.x0 - x);
        std::memcpy(surface_.data() + (static_cast<size_t>(yy) * canvasWidth_ + c.x0) * bpp,
                    indicatorSheet_.data() + (static_cast<size_t>(sy) * sheetWidth + sx) * bpp,
                    static_cast<size_t>(c.x1 - c.x0) * bpp);
    }
}

void DisplaySurface::drawSplash() {
    // The splash is centred on the canvas; on a canvas smaller than the splash, clip keeps only
    // the visible part.
    const int x = (canvasWidth_ - kSplashWidth) / 2;
    const int y = (canvasHeight_ - kSplashHeight) / 2;
    const Clip c = clip(x, y, kSplashWidth, kSplashHeight, canvasWidth_, canvasHeight_);
    if (c.empty()) return;
    const int bpp = format_.bytesPerPixel();
    for (int yy = c.y0; yy < c.y1; ++yy) {
        for (int xx = c.x0; xx < c.x1; ++xx) {
            const size_t i = static_cast<size_t>(yy - y) * kSplashWidth + (xx - x);
            if (!splashOpaque_[i]) continue; // black is transparent
            std::memcpy(surface_.data() + (static_cast<size_t>(yy) * canvasWidth_ + xx) * bpp,
                        &splash_[i * bpp], bpp);
        }
    }
}

void DisplaySurface::endSplash() {
    splashCountdown = 0;
    // Without a splash image nothing was drawn over the picture, so nothing needs repainting.
    if (splash_.empty()) return;
    splash_.clear();
    splashOpaque_.clear();
    // The splash may reach into the margins of a small picture.
    repaintBorder();
    const PictureView picture = machine_.picture();
    showDots({0, 0, picture.width, picture.height});
    presentAll();
}

// ---------------------------------------------------------------- surface access

SurfaceView DisplaySurface::view() const {
    // Draws any dots left to the host, so the returned pixels hold the whole picture.
    completePicture();
    return pixelsView();
}

SurfaceView DisplaySurface::pixelsView() const {
    SurfaceView v;
    if (!created_ || surface_.empty()) return v;
    v.pixels = surface_.data();
    v.width = canvasWidth_;
    v.height = canvasHeight_;
    v.pitch = canvasWidth_ * format_.bytesPerPixel();
    v.format = format_;
    v.palette = format_.indexed() ? &palette_ : nullptr;
    return v;
}

HostColour DisplaySurface::colourAt(int x, int y) const {
    // Coordinates outside the canvas, or no surface, give a default HostColour.
    if (!created_ || x < 0 || y < 0 || x >= canvasWidth_ || y >= canvasHeight_) return {};
    completePicture();
    const int bpp = format_.bytesPerPixel();
    const uint8_t* p = surface_.data() + (static_cast<size_t>(y) * canvasWidth_ + x) * bpp;
    // Indexed pixels are looked up in palette_, so the result reflects the current slot colours.
    return format_.indexed() ? palette_[p[0]] : format_.decode(p);
}

} // namespace kivrel
