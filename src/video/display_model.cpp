/*
 * Keeps the host's picture surface in plain memory, with the picture at (marginX, marginY) and the
 * border colour in the margins. layout() sizes the surface from the CRT controller's picture size.
 * create() builds the palette and converts the indicator sprites and the optional splash into the
 * surface format, then lays out and allocates the surface. Until create() succeeds, or after
 * release(), every drawing method returns early. Once per shown frame, presentFrame() applies
 * palette changes, propagates changed patterns, renders, repaints the border and hands the whole
 * surface (presentPending 2) or only the renderer's changed rectangle (presentPending 1) to the
 * host.
 */
#include "video/display_model.h"

#include <algorithm>
#include <cstring>

#include "foundation/settings.h"
#include "host/user_interface.h"
#include "video/builtin_images.h"
#include "video/crtc.h"
#include "video/renderer.h"
#include "video/video_memory.h"

namespace kivrel {

namespace {

// Only entries 0-9 and 246-255 get colours; all other entries stay black, and create() and
// pushPalette() overwrite 64-98 with the slot colours.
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
    // Index modulo 5 picks one of the five pictures; create() passes the clock's milliseconds
    // divided by 16, or 0 without a clock, which gives the first picture.
    switch (index % DisplayModel::kSplashPictures) {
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
// The result is in surface coordinates, so callers offset their source by c.x0 - x. For example, x
// = -5, w = 20 on a 640-wide surface gives x0 = 0, x1 = 15, and a negative or zero size gives an
// empty clip.
Clip clip(int x, int y, int w, int h, int surfaceWidth, int surfaceHeight) {
    return {std::max(x, 0), std::max(y, 0), std::min(x + w, surfaceWidth),
            std::min(y + h, surfaceHeight)};
}

} // namespace

const std::array<HostColour, 256>& DisplayModel::systemPalette() {
    return kSystemPalette;
}

DisplayModel::DisplayModel(const Wiring& wiring) : w_(wiring) {
    layout();
}

int DisplayModel::pictureWidth() const {
    return w_.crtc.displayWidth;
}
int DisplayModel::pictureHeight() const {
    return w_.crtc.displayHeight;
}

// ---------------------------------------------------------------- lifetime

bool DisplayModel::create(const PixelFormat& format) {
    // An invalid format returns before release(), so an existing surface and format stay as they
    // were.
    if (!format.valid()) return false;
    release();
    format_ = format;
    created_ = true;

    // The video memory takes the new format and reloads its host colours before entries 64-98 are
    // copied from its slots.
    palette_ = kSystemPalette;
    w_.video.setPixelFormat(format_);
    w_.video.reloadHostColours();
    for (int i = 0; i < kSlotEntries; ++i)
        palette_[kFirstSlotEntry + i] =
            w_.video.slotColour(static_cast<uint8_t>(VideoMemory::kFirstSlot + i));

    // The sheet is converted once, pixel by pixel; on 8 bits each sprite colour becomes its
    // nearest fixed palette entry.
    const int bpp = format_.bytesPerPixel();
    const builtin::Image& sheet = builtin::indicators;
    indicatorSheet_.resize(static_cast<size_t>(sheet.width) * sheet.height * bpp);
    for (int y = 0; y < sheet.height; ++y)
        for (int x = 0; x < sheet.width; ++x)
            std::memcpy(&indicatorSheet_[(static_cast<size_t>(y) * sheet.width + x) * bpp],
                        pixelFor(sheet.at(x, y)).data(), bpp);

    // The shapes must be chosen before recreateSurface(), because its border repaint draws the
    // indicators.
    indicatorStates.fill(0);
    chooseIndicatorLayout();
    layout();
    recreateSurface();

    if (w_.settings.dispSplash) {
        const builtin::Image& picture =
            splashPicture(w_.clock ? w_.clock->tickMilliseconds() / 16 : 0);
        splash_.resize(static_cast<size_t>(kSplashWidth) * kSplashHeight * bpp);
        splashOpaque_.resize(static_cast<size_t>(kSplashWidth) * kSplashHeight);
        for (int y = 0; y < kSplashHeight; ++y) {
            for (int x = 0; x < kSplashWidth; ++x) {
                const HostColour c = picture.at(x, y);
                const size_t i = static_cast<size_t>(y) * kSplashWidth + x;
                // Black pixels are marked transparent, so drawSplash() leaves what is under them.
                splashOpaque_[i] = (c.red | c.green | c.blue) != 0;
                std::memcpy(&splash_[i * bpp], pixelFor(c).data(), bpp);
            }
        }
        splashCountdown = 3;
    }
    // The new surface holds no picture yet.
    w_.video.requestFullRedraw(false);
    return true;
}

void DisplayModel::release() {
    // Only the buffers are freed; the layout values, palette and format stay for the next
    // create().
    created_ = false;
    canvasWidth_ = 0;
    canvasHeight_ = 0;
    surface_.clear();
    surface_.shrink_to_fit();
    indicatorSheet_.clear();
    splash_.clear();
    splashOpaque_.clear();
}

std::array<uint8_t, 4> DisplayModel::pixelFor(HostColour colour) const {
    // On 8 bits, byte 0 holds the palette index. Otherwise encode() gives the bytes, of which
    // bytesPerPixel are copied.
    if (format_.indexed()) return {nearestSystemEntry(colour), 0, 0, 0};
    return format_.encode(colour);
}

// The search uses squared RGB distance and skips entries 64-98, whose colours follow the slots.
// The strict comparison keeps the lowest index on a tie, so pure black maps to entry 0. For
// example, 0x808080 matches entry 248 exactly.
uint8_t DisplayModel::nearestSystemEntry(HostColour colour) const {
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

// ---------------------------------------------------------------- layout

void DisplayModel::layout() {
    const int width = w_.crtc.displayWidth;
    const int height = w_.crtc.displayHeight;
    // fullScreenHeight is updated first. If the picture is larger than the screen or has no size,
    // the previous surface size and margins stay. For example, 640 x 400 gives margins (0, 40) on
    // 480 lines and (0, 0) with Line400.
    if (fullScreen) {
        fullScreenHeight = w_.settings.line400 ? 400 : 480;
        if (width > kFullScreenWidth || width <= 0 || height > fullScreenHeight || height <= 0)
            return;
        surfaceWidth = kFullScreenWidth;
        surfaceHeight = fullScreenHeight;
        marginX = (kFullScreenWidth - width) / 2;
        marginY = (fullScreenHeight - height) / 2;
        return;
    }
    // A 640 x 400 picture gives a 680 x 440 surface. If a sum is too large, the previous surface
    // size is kept (or the default), while the margins stay 20.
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

void DisplayModel::recreateSurface() {
    // The canvas takes the layout size only here, zero-filled (palette entry 0 on 8 bits); the
    // border is then painted over the margins.
    if (!created_) return;
    canvasWidth_ = std::max(surfaceWidth, 0);
    canvasHeight_ = std::max(surfaceHeight, 0);
    surface_.assign(static_cast<size_t>(canvasWidth_) * canvasHeight_ * format_.bytesPerPixel(), 0);
    repaintBorder();
}

void DisplayModel::resizeWindow() {
    // Full screen has no window to size; without a host nothing happens.
    if (!fullScreen && w_.host) w_.host->resizeWindow(surfaceWidth, surfaceHeight);
}

void DisplayModel::geometryChanged() {
    // The layout must come before the new surface so that the new surface has the new size. The
    // full redraw is needed because the new surface holds no picture.
    layout();
    recreateSurface();
    resizeWindow();
    w_.video.requestFullRedraw(false);
}

// ---------------------------------------------------------------- per shown frame

void DisplayModel::applyPaletteChange() {
    // On 8 bits only the palette changes and the stored indices stay valid; in other formats the
    // colours are built into the pixels, so every cell must be composited again.
    if (format_.indexed())
        pushPalette();
    else
        w_.video.requestFullRedraw(false);
}

void DisplayModel::pushPalette() {
    if (!created_ || !format_.indexed()) return;
    for (int i = 0; i < kSlotEntries; ++i)
        palette_[kFirstSlotEntry + i] =
            w_.video.slotColour(static_cast<uint8_t>(VideoMemory::kFirstSlot + i));
    if (w_.host) w_.host->paletteChanged(view());
}

void DisplayModel::fillRect(int x, int y, int width, int height,
                            const std::array<uint8_t, 4>& pixel) {
    const Clip c = clip(x, y, width, height, canvasWidth_, canvasHeight_);
    if (c.empty()) return;
    const int bpp = format_.bytesPerPixel();
    // The pitch is the allocated canvas width, not the layout width; each pixel copies
    // bytesPerPixel bytes of the encoded colour.
    const size_t pitch = static_cast<size_t>(canvasWidth_) * bpp;
    uint8_t* row = surface_.data() + c.y0 * pitch + static_cast<size_t>(c.x0) * bpp;
    for (int yy = c.y0; yy < c.y1; ++yy, row += pitch)
        for (int xx = 0; xx < c.x1 - c.x0; ++xx)
            std::memcpy(row + xx * bpp, pixel.data(), bpp);
}

void DisplayModel::repaintBorder() {
    if (!created_ || surface_.empty()) return;
    const auto& pixel = w_.video.slotPixels()[VideoMemory::kBorderSlot];
    const int pictureRight = marginX + w_.crtc.displayWidth;
    const int pictureBottom = marginY + w_.crtc.displayHeight;
    // Top and bottom strips span the full width, and left and right strips span the full height,
    // so the corners are painted twice. Zero margins give empty clips. The indicators are then
    // redrawn with their stored states, because the fill covered them.
    fillRect(0, 0, canvasWidth_, marginY, pixel);
    fillRect(0, pictureBottom, canvasWidth_, canvasHeight_ - pictureBottom, pixel);
    fillRect(0, 0, marginX, canvasHeight_, pixel);
    fillRect(pictureRight, 0, canvasWidth_ - pictureRight, canvasHeight_, pixel);
    for (int i = 0; i < kIndicators; ++i)
        setIndicator(i, -1);
}

void DisplayModel::present() {
    if (!created_ || surface_.empty()) return;
    SurfaceRect rect{0, 0, canvasWidth_, canvasHeight_};
    // While the splash counts down, it is drawn on every present and the whole surface goes out;
    // otherwise presentPending 1 limits the present to the renderer's changed rectangle.
    if (splashCountdown != 0 && !splash_.empty())
        drawSplash();
    else if (w_.video.presentPending == 1)
        rect = w_.renderer.changedRect();
    w_.video.presentPending = 0;
    if (w_.host && !rect.empty()) w_.host->present(view(), rect);
}

void DisplayModel::drawPicture(bool always) {
    VideoMemory& video = w_.video;
    // Patterns are propagated before rendering, so cells that use a changed pattern are part of
    // the same pass.
    if (video.pcgChanged) {
        video.pcgChanged = false;
        video.propagatePcg();
    }
    if (always || video.renderNeeded) {
        video.renderNeeded = false;
        w_.renderer.render();
    }
}

bool DisplayModel::presentFrame() {
    VideoMemory& video = w_.video;
    if (video.paletteChanged) {
        video.paletteChanged = false;
        applyPaletteChange();
    }
    drawPicture(false);
    // The margins lie outside the renderer's rectangle, so a border repaint forces a whole-surface
    // present.
    if (video.borderChanged) {
        video.borderChanged = false;
        repaintBorder();
        video.presentPending = 2;
    }
    // Nothing pending means nothing to show; the host is not called and false is returned.
    if (video.presentPending == 0) return false;
    present();
    video.presentPending = 0;
    return true;
}

void DisplayModel::redrawNow() {
    // The renderer runs even without a request, and the whole surface is presented.
    drawPicture(true);
    w_.video.presentPending = 2;
    present();
}

// ---------------------------------------------------------------- indicators and splash

void DisplayModel::chooseIndicatorLayout() {
    // DispLED 0 hides the indicators, 2 picks the large shapes, and any other value picks the
    // small ones.
    indicatorsShown_ = w_.settings.dispLed != 0;
    if (w_.settings.dispLed == 2) {
        rowShape_ = kLargeRow;
        columnShape_ = kLargeColumn;
    } else {
        rowShape_ = kSmallRow;
        columnShape_ = kSmallColumn;
    }
}

bool DisplayModel::indicatorPlacement(IndicatorShape& shape, bool& inRow) const {
    if (!indicatorsShown_) return false;
    // The row below the picture is preferred when there is a bottom margin of at least 20; the
    // left column is the fallback. Full screen 640 x 400 on 480 lines gives marginY 40 and a row;
    // with Line400 both margins are 0 and nothing is drawn.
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

void DisplayModel::setIndicator(int index, int state) {
    if (index < 0 || index >= kIndicators) return;
    // The state is stored even when nothing can be drawn, so a later repaintBorder() shows it. For
    // example, small row, index 2, state 1 goes at (marginX + 68, marginY + height + 5) from sheet
    // (54, 104).
    if (state >= 0) indicatorStates[index] = state != 0 ? 1 : 0;
    IndicatorShape shape;
    bool inRow;
    if (!created_ || surface_.empty() || !indicatorPlacement(shape, inRow)) return;
    const int x = inRow ? marginX + shape.dx + kIndicatorSpacing * index : shape.dx;
    const int y = inRow ? marginY + w_.crtc.displayHeight + shape.dy
                        : marginY + shape.dy + kIndicatorSpacing * index;
    drawSprite(x, y, shape.spriteX + shape.width * indicatorStates[index],
               shape.spriteY + shape.height * index, shape.width, shape.height);
    w_.video.presentPending = 2;
}

void DisplayModel::drawSprite(int x, int y, int spriteX, int spriteY, int width, int height) {
    const Clip c = clip(x, y, width, height, canvasWidth_, canvasHeight_);
    if (c.empty()) return;
    const int bpp = format_.bytesPerPixel();
    const int sheetWidth = builtin::indicators.width;
    for (int yy = c.y0; yy < c.y1; ++yy) {
        // The source starts as far into the sprite as the clip cut off the destination.
        const int sy = spriteY + (yy - y);
        const int sx = spriteX + (c.x0 - x);
        std::memcpy(surface_.data() + (static_cast<size_t>(yy) * canvasWidth_ + c.x0) * bpp,
                    indicatorSheet_.data() + (static_cast<size_t>(sy) * sheetWidth + sx) * bpp,
                    static_cast<size_t>(c.x1 - c.x0) * bpp);
    }
}

void DisplayModel::drawSplash() {
    // The splash is centred in the canvas; for example, 680 x 440 puts it at (276, 188).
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

void DisplayModel::endSplash() {
    splashCountdown = 0;
    if (splash_.empty()) return;
    splash_.clear();
    splashOpaque_.clear();
    // The splash may reach into the margins of a small picture.
    repaintBorder();
    w_.video.requestFullRedraw(false);
}

// ---------------------------------------------------------------- surface access

DisplayModel::Canvas DisplayModel::lockSurface() {
    // The canvas stays empty, with null pixels, when there is no surface; the pitch is in bytes.
    if (!created_ || surface_.empty()) return {};
    const int bpp = format_.bytesPerPixel();
    return {surface_.data(), canvasWidth_, canvasHeight_, canvasWidth_ * bpp, bpp,
            marginX,         marginY};
}

SurfaceView DisplayModel::view() const {
    SurfaceView v;
    if (!created_ || surface_.empty()) return v;
    v.pixels = surface_.data();
    v.width = canvasWidth_;
    v.height = canvasHeight_;
    v.pitch = canvasWidth_ * format_.bytesPerPixel();
    v.format = format_;
    // The palette travels only with 8-bit surfaces.
    v.palette = format_.indexed() ? &palette_ : nullptr;
    return v;
}

HostColour DisplayModel::colourAt(int x, int y) const {
    // A point outside the canvas, or no surface, gives the default colour.
    if (!created_ || x < 0 || y < 0 || x >= canvasWidth_ || y >= canvasHeight_) return {};
    const int bpp = format_.bytesPerPixel();
    const uint8_t* p = surface_.data() + (static_cast<size_t>(y) * canvasWidth_ + x) * bpp;
    return format_.indexed() ? palette_[p[0]] : format_.decode(p);
}

} // namespace kivrel
