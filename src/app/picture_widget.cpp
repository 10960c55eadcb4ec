// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/picture_widget.h"

#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace kivrel::app {

namespace {

// ORed into each 32-bit surface pixel so that its unused fourth byte reads as full alpha.
constexpr QRgb kOpaque = 0xFF000000u;

// One row of device pixels: surface pixels from sx on, each n wide, the
// first of them already k pixels in; width device pixels in all.
template <class Colour>
void enlargeInto(QRgb* __restrict out, int width, int sx, int k, int n, Colour colour) {
    // The first surface pixel may be only partly shown: from offset k, it fills n - k device
    // columns. Then come whole pixels of n columns each, and finally a partial tail.
    int x = 0;
    if (k != 0) {
        const QRgb c = colour(sx++);
        for (; k < n && x < width; ++k)
            out[x++] = c;
    }
    // Example with n = 3, k = 2 and width 10: the first pixel fills one column, so x = 1. Then
    // full = 9 / 3 = 3, x reaches 10 and there is no tail. With k = 0 and width 8: full = 2, x =
    // 6, and pixel sx + 2 fills the last two columns.
    const int full = (width - x) / n;
    // The common factors 1 to 3 have their own loops; any larger factor goes through the general
    // inner loop.
    switch (n) {
    case 1:
        for (int i = 0; i < full; ++i)
            out[x + i] = colour(sx + i);
        break;
    case 2:
        for (int i = 0; i < full; ++i)
            out[x + 2 * i] = out[x + 2 * i + 1] = colour(sx + i);
        break;
    case 3:
        for (int i = 0; i < full; ++i)
            out[x + 3 * i] = out[x + 3 * i + 1] = out[x + 3 * i + 2] = colour(sx + i);
        break;
    default:
        for (int i = 0; i < full; ++i) {
            const QRgb c = colour(sx + i);
            for (int j = 0; j < n; ++j)
                out[x + n * i + j] = c;
        }
        break;
    }
    x += full * n;
    sx += full;
    if (x < width) {
        const QRgb c = colour(sx);
        while (x < width)
            out[x++] = c;
    }
}

// Target formats in which each pixel is one QRgb, so paintDirectly can write them directly.
bool plain32(QImage::Format format) {
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
           format == QImage::Format_ARGB32_Premultiplied;
}

} // namespace

PictureWidget::PictureWidget(QWidget* parent) : QWidget(parent) {
    // paintEvent covers every pixel, black outside the picture and the picture inside, so Qt need
    // not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Keys go to the emulation untranslated: no input method.
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setFocusPolicy(Qt::StrongFocus);
    // Mouse move events arrive even when no button is held.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // When a timed message runs out, clearMessage returns to the lasting message.
    messageTimer_.setSingleShot(true);
    connect(&messageTimer_, &QTimer::timeout, this, [this] { clearMessage(); });
}

// ---------------------------------------------------------------- geometry

QSize PictureWidget::sizeHint() const {
    const qreal dpr = devicePixelRatioF();
    // n is the whole number of device pixels per surface pixel nearest to the requested scale.
    // Example: a 640x400 surface at window scale 2 with a device pixel ratio of 1.5 gives n = 3
    // and a hint of 1280x800.
    const int n = std::max(1, static_cast<int>(std::lround(windowScale_ * dpr)));
    return {static_cast<int>(std::ceil(surfaceSize_.width() * n / dpr)),
            static_cast<int>(std::ceil(surfaceSize_.height() * n / dpr))};
}

QSize PictureWidget::minimumSizeHint() const {
    // In full screen the widget may be given any size.
    if (fullScreen_) return {0, 0};
    // One device pixel per surface pixel at least.
    const qreal dpr = devicePixelRatioF();
    return {static_cast<int>(std::ceil(surfaceSize_.width() / dpr)),
            static_cast<int>(std::ceil(surfaceSize_.height() / dpr))};
}

int PictureWidget::deviceScale() const {
    if (surfaceSize_.isEmpty()) return 1;
    const qreal dpr = devicePixelRatioF();
    const int w = static_cast<int>(std::lround(width() * dpr));
    const int h = static_cast<int>(std::lround(height() * dpr));
    // The largest whole factor that fits both directions, and never below 1. Example: 1300x820
    // device pixels with a 640x400 surface gives min(2, 2) = 2.
    return std::max(1, std::min(w / surfaceSize_.width(), h / surfaceSize_.height()));
}

// Integer scaling uses deviceScale; Aspect uses the largest fractional factor that fits. Example:
// a 1000x600 widget, ratio 1, surface 640x400. Aspect gives min(1.5625, 1.5) = 1.5, so 960x600 at
// x 20, y 0. Integer gives 640x400 at x 180, y 100.
QRectF PictureWidget::pictureRect() const {
    const qreal dpr = devicePixelRatioF();
    const qreal w = width() * dpr, h = height() * dpr; // device pixels
    qreal factor = deviceScale();
    if (scaling_ == Scaling::Aspect && !surfaceSize_.isEmpty())
        factor = std::min(w / surfaceSize_.width(), h / surfaceSize_.height());
    const qreal pw = std::round(surfaceSize_.width() * factor);
    const qreal ph = std::round(surfaceSize_.height() * factor);
    // Centred on a whole device pixel.
    const qreal x = std::floor((w - pw) / 2);
    const qreal y = std::floor((h - ph) / 2);
    return {x / dpr, y / dpr, pw / dpr, ph / dpr};
}

QPoint PictureWidget::toSurface(QPoint widgetPoint) const {
    const QRectF picture = pictureRect();
    // The horizontal scale is used for both axes. The floor makes points left of or above the
    // picture negative, and results may also lie beyond the surface.
    const qreal scale = picture.width() / std::max(1, surfaceSize_.width());
    return {static_cast<int>(std::floor((widgetPoint.x() - picture.x()) / scale)),
            static_cast<int>(std::floor((widgetPoint.y() - picture.y()) / scale))};
}

QRect PictureWidget::widgetRectOf(const QRect& rect) const {
    const QRectF picture = pictureRect();
    const qreal scale = picture.width() / std::max(1, surfaceSize_.width());
    // toAlignedRect rounds outward, so a fractional scale never leaves a partly covered pixel out
    // of the update.
    QRect r = QRectF(picture.x() + rect.left() * scale, picture.y() + rect.top() * scale,
                     rect.width() * scale, rect.height() * scale)
                  .toAlignedRect();
    // Smoothing reaches a pixel beyond the rectangle.
    if (scaling_ == Scaling::Aspect) r.adjust(-1, -1, 1, 1);
    return r;
}

void PictureWidget::setWindowScale(int scale) {
    // Values below 1 become 1. sizeChanged is called only when the value changes and only if a
    // callback is set.
    scale = std::max(1, scale);
    if (scale == windowScale_) return;
    windowScale_ = scale;
    updateGeometry();
    if (sizeChanged) sizeChanged();
}

void PictureWidget::setScaling(Scaling scaling) {
    if (scaling == scaling_) return;
    scaling_ = scaling;
    // An empty enlarged image no longer matches the needed size, so the next smooth paint rebuilds
    // it whole.
    enlarged_ = QImage();
    update();
}

void PictureWidget::setFullScreen(bool fullScreen) {
    // Only minimumSizeHint reads this flag, so the geometry is updated.
    fullScreen_ = fullScreen;
    updateGeometry();
    update();
}

void PictureWidget::resizeWindow(int clientWidth, int clientHeight) {
    // Sizes are clamped to at least 1, so the divisions by the surface size elsewhere never see
    // zero.
    const QSize size(std::max(clientWidth, 1), std::max(clientHeight, 1));
    if (size == surfaceSize_) return;
    surfaceSize_ = size;
    updateGeometry();
    update();
    if (sizeChanged) sizeChanged();
}

void PictureWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The picture rectangle depends on the widget size, so everything is painted again.
    update();
}

// ---------------------------------------------------------------- the surface's pixels

void PictureWidget::ensureImage(const SurfaceView& surface) {
    // The chosen format has the same bytes per pixel as the surface, so copyRect can copy rows as
    // they are. A 16-bit layout other than the two known masks is decoded pixel by pixel into
    // RGB32 instead.
    QImage::Format format = QImage::Format_RGB32;
    decode16_ = false;
    switch (surface.format.bitsPerPixel) {
    case 8: format = QImage::Format_Indexed8; break;
    case 24: format = QImage::Format_BGR888; break;
    case 16:
        if (surface.format.redMask == 0xF800 && surface.format.greenMask == 0x07E0 &&
            surface.format.blueMask == 0x001F)
            format = QImage::Format_RGB16;
        else if (surface.format.redMask == 0x7C00 && surface.format.greenMask == 0x03E0 &&
                 surface.format.blueMask == 0x001F)
            format = QImage::Format_RGB555;
        else
            decode16_ = true;
        break;
    default: break; // 32 bits: blue, green, red, unused bytes, Qt's RGB32 on little-endian hosts
    }
    // With the same size and format, the image keeps its contents. Otherwise a cleared image
    // replaces it, the dots are taken again whole and the enlargement is dropped.
    if (image_.width() == surface.width && image_.height() == surface.height &&
        image_.format() == format)
        return;
    image_ = QImage(surface.width, surface.height, format);
    image_.fill(0);
    enlarged_ = QImage();
    dots_.shown = false; // taken again whole, for the new image
    imageBehind_ = QRect();
    if (format == QImage::Format_Indexed8) applyPalette(surface);
    if (surfaceSize_ != image_.size()) {
        surfaceSize_ = image_.size();
        updateGeometry();
        if (sizeChanged) sizeChanged();
    }
}

// Fills both the image's colour table and colours_, which enlargeRow reads. Without a palette,
// both keep their old entries.
void PictureWidget::applyPalette(const SurfaceView& surface) {
    if (!surface.palette) return;
    QList<QRgb> table(256);
    for (int i = 0; i < 256; ++i) {
        const HostColour& c = (*surface.palette)[static_cast<size_t>(i)];
        table[i] = qRgb(c.red, c.green, c.blue);
        colours_[i] = table[i];
    }
    image_.setColorTable(table);
}

void PictureWidget::copyRect(const SurfaceView& surface, const QRect& rect) {
    // Clipped to the surface; the image has the surface's size, so rows line up.
    const QRect r = rect & QRect(0, 0, surface.width, surface.height);
    if (r.isEmpty()) return;
    const int bpp = surface.format.bytesPerPixel();
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const uint8_t* from = surface.pixels + static_cast<size_t>(y) * surface.pitch +
                              static_cast<size_t>(r.left()) * bpp;
        uchar* row = image_.scanLine(y);
        // Decoded 16-bit input moves two bytes per pixel and writes one four-byte RGB32 pixel.
        if (decode16_) {
            auto* to = reinterpret_cast<QRgb*>(row) + r.left();
            for (int x = 0; x < r.width(); ++x, from += 2) {
                const HostColour c = surface.format.decode(from);
                *to++ = qRgb(c.red, c.green, c.blue);
            }
        } else {
            std::memcpy(row + static_cast<size_t>(r.left()) * bpp, from,
                        static_cast<size_t>(r.width()) * bpp);
        }
    }
}

// dots_.pixels holds one surface-format pixel for each of the 256 dot values. Each becomes a QRgb,
// decoded directly or looked up in the palette for indexed surfaces.
void PictureWidget::takeDotColours(const SurfaceView& surface) {
    for (size_t v = 0; v < 256; ++v) {
        const std::array<uint8_t, 4>& pixel = dots_.pixels[v];
        HostColour c;
        if (!surface.format.indexed())
            c = surface.format.decode(pixel.data());
        else if (surface.palette)
            c = (*surface.palette)[pixel[0]];
        dots_.colours[v] = qRgb(c.red, c.green, c.blue);
    }
}

// Returns the image region to repaint. Each dot row covers two image rows. The dots are not
// written into the image here; imageBehind_ records where the image lags behind them.
QRegion PictureWidget::takeDots(const SurfaceView& surface, const QRect& changed) {
    const PictureSource& source = *surface.picture;
    const int width = std::max(source.width, 0);
    const int height = std::max(source.height, 0);
    // With no pixel table supplied, the kept colours stay in use.
    const bool sameColours = !source.pixels || *source.pixels == dots_.pixels;
    if (!sameColours) {
        // (A new host palette reaches the colours through paletteChanged.)
        dots_.pixels = *source.pixels;
        takeDotColours(surface);
    }
    // On the first frame, or after the picture's size or position changes, everything is taken
    // again and the whole area is repainted.
    if (!(dots_.shown && width == dots_.width && height == dots_.height &&
          source.left == dots_.left && source.top == dots_.top)) {
        dots_.values.assign(static_cast<size_t>(width) * height, 0);
        dots_.width = width;
        dots_.height = height;
        dots_.left = source.left;
        dots_.top = source.top;
        // Width columns and twice height rows, clipped to the image.
        dots_.area = QRect(source.left, source.top, width, 2 * height) & image_.rect();
        dots_.shown = true;
        copyDotRows(source, 0, height);
        takeDotColours(surface);
        // What the image held there came from elsewhere.
        imageBehind_ = dots_.area;
        return dots_.area;
    }
    // Only the dot rows under the changed rectangle, and of those only the
    // rows whose dots differ from the kept ones: a program that writes the
    // screen again with what it already showed costs no painting.
    const int firstRow = std::clamp((changed.top() - source.top) / 2, 0, height);
    const int endRow = std::clamp((changed.bottom() - source.top) / 2 + 1, firstRow, height);
    const QRect columns = changed & dots_.area;
    // Once the colour table changes, any kept dot may show a different colour, so the whole area
    // is repainted.
    if (!sameColours) {
        copyDotRows(source, firstRow, endRow);
        return dots_.area; // every dot may show another colour
    }
    QRegion differing;
    // Without dots, with a pitch shorter than a row, or when the change misses the dot columns,
    // nothing is reported.
    if (!source.dots || source.pitch < width || columns.isEmpty()) return differing;
    const auto kept = [&](int row) {
        return dots_.values.data() + static_cast<size_t>(row) * width;
    };
    const auto from = [&](int row) {
        return source.dots + static_cast<size_t>(row) * source.pitch;
    };
    const auto differs = [&](int row) {
        return std::memcmp(kept(row), from(row), static_cast<size_t>(width)) != 0;
    };
    // Runs of consecutive differing rows become one rectangle. Kept rows are updated as they are
    // compared, so the next present compares against this one. The row that ends a run matches and
    // is skipped by ++row.
    for (int row = firstRow; row < endRow; ++row) {
        if (!differs(row)) continue;
        const int first = row;
        for (; row < endRow && differs(row); ++row)
            std::memcpy(kept(row), from(row), static_cast<size_t>(width));
        differing +=
            QRect(columns.left(), source.top + 2 * first, columns.width(), 2 * (row - first)) &
            dots_.area;
    }
    return differing;
}

void PictureWidget::copyDotRows(const PictureSource& source, int firstRow, int endRow) {
    // Without dots, or with a short pitch, the rows keep their earlier values, which are zeros
    // right after a reset.
    if (!source.dots || source.pitch < dots_.width) return;
    for (int row = firstRow; row < endRow; ++row)
        std::memcpy(dots_.values.data() + static_cast<size_t>(row) * dots_.width,
                    source.dots + static_cast<size_t>(row) * source.pitch,
                    static_cast<size_t>(dots_.width));
}

// Writes the dots into the image wherever imageBehind_ says they are missing. This must happen
// before anything reads the whole image: image(), the painter fallback or the smooth path.
void PictureWidget::bringDotsIntoImage() {
    const QRect r = imageBehind_ & dots_.area;
    imageBehind_ = QRect();
    if (!dots_.shown || r.isEmpty()) return;
    // RGB32 takes the converted colours. Other formats get each value's surface-format pixel
    // bytes, which for Indexed8 is a single palette index.
    const bool rgb32 = image_.format() == QImage::Format_RGB32;
    const int bpp = image_.depth() / 8;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        // Halving the image row maps both image rows of a dot row to the same dot row.
        const uint8_t* in = dots_.values.data() +
                            static_cast<size_t>((y - dots_.top) / 2) * dots_.width +
                            (r.left() - dots_.left);
        uchar* out = image_.scanLine(y) + static_cast<size_t>(r.left()) * bpp;
        if (rgb32) {
            auto* pixels = reinterpret_cast<QRgb*>(out);
            for (int x = 0; x < r.width(); ++x)
                pixels[x] = dots_.colours[in[x]];
        } else {
            for (int x = 0; x < r.width(); ++x)
                std::memcpy(out + static_cast<size_t>(x) * bpp, dots_.pixels[in[x]].data(),
                            static_cast<size_t>(bpp));
        }
    }
}

const QImage& PictureWidget::image() {
    bringDotsIntoImage();
    return image_;
}

void PictureWidget::present(const SurfaceView& surface, const SurfaceRect& rect) {
    // rect has exclusive right and bottom edges; width is right - left.
    if (!surface.pixels || surface.width <= 0 || surface.height <= 0) return;
    ensureImage(surface);
    const QRect changed =
        QRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top) & image_.rect();
    if (!surface.picture) {
        // The surface draws the picture again (under the splash): what the
        // dots showed stays in the image until the surface covers it.
        bringDotsIntoImage();
        dots_.shown = false;
        copyRect(surface, changed);
        if (changed.isEmpty()) return;
        enlargedStale_ |= changed;
        update(widgetRectOf(changed));
        return;
    }
    const QRegion dots = takeDots(surface, changed);
    // From the surface only what lies around the picture.
    const QRegion around = QRegion(changed) - QRegion(dots_.area);
    for (const QRect& part : around)
        copyRect(surface, part);
    const QRegion shown = around + dots;
    if (shown.isEmpty()) return;
    // enlargedStale_ and imageBehind_ keep only bounding rectangles, which may cover more than the
    // changed parts.
    imageBehind_ |= dots.boundingRect();
    enlargedStale_ |= shown.boundingRect();
    QRegion widgetRegion;
    for (const QRect& part : shown)
        widgetRegion += widgetRectOf(part);
    update(widgetRegion);
}

void PictureWidget::paletteChanged(const SurfaceView& surface) {
    // Only an indexed image holds a palette. Every pixel may change, so the whole enlargement is
    // stale.
    if (image_.format() != QImage::Format_Indexed8) return;
    applyPalette(surface);
    if (surface.picture && dots_.shown) takeDotColours(surface);
    enlargedStale_ = image_.rect();
    update();
}

// ---------------------------------------------------------------- drawing

void PictureWidget::enlargeRow(int surfaceRow, int firstDeviceX, int deviceWidth, int n,
                               QRgb* out) const {
    // firstDeviceX counts device columns from the picture's left edge. Example: n = 3 and
    // firstDeviceX = 7 give surface pixel 2, entered one column in. Callers pass only Indexed8 or
    // RGB32 images.
    const uchar* row = image_.constScanLine(surfaceRow);
    const int sx = firstDeviceX / n;
    const int k = firstDeviceX % n;
    if (image_.format() == QImage::Format_Indexed8) {
        enlargeInto(out, deviceWidth, sx, k, n, [row, this](int x) { return colours_[row[x]]; });
    } else {
        const auto* pixels = reinterpret_cast<const QRgb*>(row);
        enlargeInto(out, deviceWidth, sx, k, n, [pixels](int x) { return pixels[x] | kOpaque; });
    }
}

void PictureWidget::enlargeDots(int dotRow, int firstDeviceX, int deviceWidth, int n,
                                QRgb* out) const {
    // Here firstDeviceX counts from dot column 0, not from the picture's edge.
    const uint8_t* row = dots_.values.data() + static_cast<size_t>(dotRow) * dots_.width;
    const QRgb* colours = dots_.colours.data();
    enlargeInto(out, deviceWidth, firstDeviceX / n, firstDeviceX % n, n,
                [row, colours](int x) { return colours[row[x]]; });
}

// Writes enlarged pixels straight into the painter's backing image, skipping drawImage. It returns
// false, leaving the caller to draw, when the source format, the target or the transform does not
// fit. It reads the dots from dots_, so they need not be in the image.
bool PictureWidget::paintDirectly(QPainter& painter, const QRegion& region) {
    if (image_.format() != QImage::Format_RGB32 && image_.format() != QImage::Format_Indexed8)
        return false;
    QPaintEngine* engine = painter.paintEngine();
    QPaintDevice* device = engine ? engine->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image) return false;
    auto* target = static_cast<QImage*>(device);
    if (!plain32(target->format())) return false;
    // Only a translation and the device pixel ratio between the widget and
    // its backing image.
    const QTransform t = painter.deviceTransform();
    const qreal dpr = devicePixelRatioF();
    // Only a translation plus a scale equal to the device pixel ratio is accepted.
    if (t.type() > QTransform::TxScale || std::abs(t.m11() - dpr) > 1e-6 ||
        std::abs(t.m22() - dpr) > 1e-6)
        return false;
    const int n = deviceScale();
    const QPointF origin = t.map(pictureRect().topLeft());
    const int ox = static_cast<int>(std::lround(origin.x()));
    const int oy = static_cast<int>(std::lround(origin.y()));
    const QRect picture(ox, oy, image_.width() * n, image_.height() * n);
    const QRect bounds = picture & target->rect();
    // Device columns of the dots: dot x is device column dotsX + x * n.
    const int dotsX = ox + dots_.left * n;
    const int dotsLeft = ox + dots_.area.left() * n;
    const int dotsRight = ox + (dots_.area.right() + 1) * n; // exclusive
    for (const QRect& r : region) {
        const QRect d = t.mapRect(QRectF(r)).toAlignedRect() & bounds;
        if (d.isEmpty()) continue;
        const int end = d.left() + d.width();
        // Each row in three parts: surface, dots, surface.
        const int split1 = std::clamp(dotsLeft, d.left(), end);
        const int split2 = std::clamp(dotsRight, split1, end);
        const size_t rowBytes = static_cast<size_t>(d.width()) * sizeof(QRgb);
        const QRgb* lastDots = nullptr; // the dot row enlarged last, in the target
        int lastDotRow = -1;
        // One surface row per step: it is enlarged once into its first device row and copied into
        // the up to n - 1 rows below.
        for (int y = d.top(); y <= d.bottom();) {
            const int sy = (y - oy) / n;
            const int last = std::min(d.bottom(), oy + (sy + 1) * n - 1);
            auto* out = reinterpret_cast<QRgb*>(target->scanLine(y)) + d.left();
            if (dots_.shown && split2 > split1 && sy >= dots_.area.top() &&
                sy <= dots_.area.bottom()) {
                if (split1 > d.left()) enlargeRow(sy, d.left() - ox, split1 - d.left(), n, out);
                QRgb* part = out + (split1 - d.left());
                const int dotRow = (sy - dots_.top) / 2;
                // Both lines of a dot row alike: the second a copy of the first.
                if (dotRow == lastDotRow)
                    std::memcpy(part, lastDots,
                                static_cast<size_t>(split2 - split1) * sizeof(QRgb));
                else
                    enlargeDots(dotRow, split1 - dotsX, split2 - split1, n, part);
                lastDotRow = dotRow;
                lastDots = part;
                if (end > split2)
                    enlargeRow(sy, split2 - ox, end - split2, n, out + (split2 - d.left()));
            } else {
                enlargeRow(sy, d.left() - ox, d.width(), n, out);
            }
            for (int yy = y + 1; yy <= last; ++yy)
                std::memcpy(reinterpret_cast<QRgb*>(target->scanLine(yy)) + d.left(), out,
                            rowBytes);
            y = last + 1;
        }
    }
    return true;
}

// enlarged_ holds the image scaled up by the whole factor n. A change in its size rebuilds it
// whole, whatever rectangle was asked for.
void PictureWidget::refreshEnlarged(const QRect& wanted) {
    const int n = deviceScale();
    QRect rect = wanted & image_.rect();
    if (enlarged_.size() != image_.size() * n) {
        enlarged_ = QImage(image_.size() * n, QImage::Format_RGB32);
        rect = image_.rect();
    }
    if (rect.isEmpty()) return;
    QImage converted;
    // The image is swapped out for an RGB32 copy while rows are enlarged, because enlargeRow reads
    // only RGB32 or Indexed8. The whole image is converted even when a small rectangle is wanted.
    if (image_.format() != QImage::Format_RGB32 && image_.format() != QImage::Format_Indexed8) {
        // Other depths: through Qt's conversion, the whole image at once.
        converted = image_.convertToFormat(QImage::Format_RGB32);
        std::swap(converted, image_);
    }
    const size_t rowBytes = static_cast<size_t>(rect.width()) * n * sizeof(QRgb);
    for (int sy = rect.top(); sy <= rect.bottom(); ++sy) {
        auto* out = reinterpret_cast<QRgb*>(enlarged_.scanLine(sy * n)) + rect.left() * n;
        enlargeRow(sy, rect.left() * n, rect.width() * n, n, out);
        for (int k = 1; k < n; ++k)
            std::memcpy(reinterpret_cast<QRgb*>(enlarged_.scanLine(sy * n + k)) + rect.left() * n,
                        out, rowBytes);
    }
    if (!converted.isNull()) std::swap(converted, image_);
}

void PictureWidget::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRectF pictureF = pictureRect();
    const QRect picture = pictureF.toAlignedRect();
    // Black around the picture (or everywhere before the first present).
    const QRegion outside = QRegion(rect()) - QRegion(image_.isNull() ? QRect() : picture);
    for (const QRect& r : outside & event->region())
        painter.fillRect(r, Qt::black);
    if (!image_.isNull()) {
        const QRegion inside = event->region() & picture;
        if (scaling_ == Scaling::Integer) {
            if (!paintDirectly(painter, inside)) {
                // The painter scales, nearest-neighbour, what is to be drawn.
                bringDotsIntoImage();
                painter.save();
                painter.setClipRegion(inside);
                painter.drawImage(pictureF, image_);
                painter.restore();
            }
        } else {
            bringDotsIntoImage();
            // A rebuild is needed when something is stale or the whole factor changed. With
            // nothing stale, refreshEnlarged still rebuilds everything on a size mismatch.
            if (!enlargedStale_.isEmpty() || enlarged_.size() != image_.size() * deviceScale()) {
                refreshEnlarged(enlargedStale_);
                enlargedStale_ = QRect();
            }
            painter.save();
            painter.setClipRegion(inside);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            // The whole-number enlargement is scaled to the fractional picture size, so smoothing
            // covers only the remaining fraction.
            painter.drawImage(pictureF, enlarged_);
            painter.restore();
        }
    }
    // The message is drawn last, on top of the picture.
    if (!message_.isEmpty() && event->region().intersects(messageRect())) paintMessage(painter);
}

// ---------------------------------------------------------------- messages

QRect PictureWidget::messageRect() const {
    if (message_.isEmpty()) return {};
    QFont f = font();
    f.setBold(true);
    const QFontMetrics metrics(f);
    // The text is measured in bold inside a 2000x200 box. The result is placed 12 pixels in from
    // the picture's corner, or from the widget's corner when the picture starts beyond it, with 10
    // and 6 pixels of padding.
    const QRect text = metrics.boundingRect(QRect(0, 0, 2000, 200), Qt::AlignLeft, message_);
    const QRectF picture = pictureRect();
    const int x = static_cast<int>(std::max(picture.x(), 0.0)) + 12;
    const int y = static_cast<int>(std::max(picture.y(), 0.0)) + 12;
    return {x, y, text.width() + 20, text.height() + 12};
}

void PictureWidget::paintMessage(QPainter& painter) {
    const QRect box = messageRect();
    painter.save();
    QFont f = font();
    f.setBold(true);
    painter.setFont(f);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-pixel inset keeps the antialiased one-pixel outline inside the box.
    path.addRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    painter.fillPath(path, QColor(0, 0, 0, 190));
    painter.setPen(QColor(255, 255, 255, 120));
    painter.drawPath(path);
    painter.setPen(Qt::white);
    painter.drawText(box.adjusted(10, 6, -10, -6), Qt::AlignLeft | Qt::AlignVCenter, message_);
    painter.restore();
}

void PictureWidget::showMessage(const QString& text, int milliseconds) {
    const QRect before = messageRect();
    message_ = text;
    // The union of the old and new boxes clears what a longer message covered before.
    update(before | messageRect());
    if (milliseconds > 0)
        messageTimer_.start(milliseconds);
    else
        messageTimer_.stop();
}

void PictureWidget::clearMessage() {
    messageTimer_.stop();
    // The timer is stopped even when the lasting message is already shown.
    if (message_ == lastingMessage_) return;
    const QRect before = messageRect();
    message_ = lastingMessage_;
    // What the message covered is painted again from the picture.
    update(before | messageRect());
}

void PictureWidget::setLastingMessage(const QString& text) {
    // A timed message keeps its time; the lasting one follows it.
    lastingMessage_ = text;
    // A timed message keeps its time; the lasting one follows it.
    if (!messageTimer_.isActive()) clearMessage();
}

} // namespace kivrel::app
