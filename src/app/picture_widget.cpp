#include "app/picture_widget.h"

#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace kivrel::app {

namespace {

// One row of pixels, each written n times.
template <class Pixel, class Colour>
void enlargeRow(const Pixel* in, int width, int n, QRgb* out, Colour colour) {
    switch (n) {
    case 1:
        for (int x = 0; x < width; ++x)
            out[x] = colour(in[x]);
        break;
    case 2:
        for (int x = 0; x < width; ++x)
            out[2 * x] = out[2 * x + 1] = colour(in[x]);
        break;
    default:
        for (int x = 0; x < width; ++x)
            for (int k = 0; k < n; ++k)
                *out++ = colour(in[x]);
        break;
    }
}

} // namespace

PictureWidget::PictureWidget(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Keys go to the emulation untranslated: no input method.
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    updateFixedSize();
}

QSize PictureWidget::sizeHint() const {
    const qreal dpr = devicePixelRatioF();
    const int n = deviceScale();
    return {static_cast<int>(std::ceil(surfaceSize_.width() * n / dpr)),
            static_cast<int>(std::ceil(surfaceSize_.height() * n / dpr))};
}

int PictureWidget::deviceScale() const {
    const qreal dpr = devicePixelRatioF();
    if (!fullScreen_) return std::max(1, static_cast<int>(std::lround(windowScale_ * dpr)));
    if (surfaceSize_.isEmpty()) return 1;
    const int w = static_cast<int>(width() * dpr), h = static_cast<int>(height() * dpr);
    return std::max(1, std::min(w / surfaceSize_.width(), h / surfaceSize_.height()));
}

QRectF PictureWidget::pictureRect() const {
    const qreal dpr = devicePixelRatioF();
    const qreal scale = deviceScale() / dpr;
    const QSizeF size(surfaceSize_.width() * scale, surfaceSize_.height() * scale);
    if (!fullScreen_) return {QPointF(0, 0), size};
    // Centred on a whole device pixel.
    const qreal x = std::floor((width() * dpr - size.width() * dpr) / 2) / dpr;
    const qreal y = std::floor((height() * dpr - size.height() * dpr) / 2) / dpr;
    return {QPointF(x, y), size};
}

QPoint PictureWidget::toSurface(QPoint widgetPoint) const {
    const QRectF picture = pictureRect();
    const qreal scale = picture.width() / std::max(1, surfaceSize_.width());
    return {static_cast<int>(std::floor((widgetPoint.x() - picture.x()) / scale)),
            static_cast<int>(std::floor((widgetPoint.y() - picture.y()) / scale))};
}

QRect PictureWidget::widgetRectOf(const SurfaceRect& rect) const {
    const QRectF picture = pictureRect();
    const qreal scale = picture.width() / std::max(1, surfaceSize_.width());
    return QRectF(picture.x() + rect.left * scale, picture.y() + rect.top * scale,
                  (rect.right - rect.left) * scale, (rect.bottom - rect.top) * scale)
        .toAlignedRect();
}

void PictureWidget::setWindowScale(int scale) {
    windowScale_ = std::max(1, scale);
    updateFixedSize();
    update();
}

void PictureWidget::setFullScreen(bool fullScreen) {
    fullScreen_ = fullScreen;
    updateFixedSize();
    update();
}

void PictureWidget::updateFixedSize() {
    if (fullScreen_) {
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    } else {
        setFixedSize(sizeHint());
    }
    if (sizeChanged) sizeChanged();
}

void PictureWidget::resizeWindow(int clientWidth, int clientHeight) {
    const QSize size(std::max(clientWidth, 1), std::max(clientHeight, 1));
    if (size == surfaceSize_) return;
    surfaceSize_ = size;
    updateFixedSize();
    update();
}

void PictureWidget::ensureImage(const SurfaceView& surface) {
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
    if (image_.width() == surface.width && image_.height() == surface.height &&
        image_.format() == format)
        return;
    image_ = QImage(surface.width, surface.height, format);
    image_.fill(0);
    if (format == QImage::Format_Indexed8) applyPalette(surface);
    if (surfaceSize_ != image_.size()) {
        surfaceSize_ = image_.size();
        updateFixedSize();
    }
}

void PictureWidget::applyPalette(const SurfaceView& surface) {
    if (!surface.palette) return;
    QList<QRgb> table(256);
    for (int i = 0; i < 256; ++i) {
        const HostColour& c = (*surface.palette)[static_cast<size_t>(i)];
        table[i] = qRgb(c.red, c.green, c.blue);
    }
    image_.setColorTable(table);
}

void PictureWidget::copyRect(const SurfaceView& surface, const SurfaceRect& rect) {
    const int left = std::clamp(rect.left, 0, surface.width);
    const int right = std::clamp(rect.right, left, surface.width);
    const int top = std::clamp(rect.top, 0, surface.height);
    const int bottom = std::clamp(rect.bottom, top, surface.height);
    const int bpp = surface.format.bytesPerPixel();
    for (int y = top; y < bottom; ++y) {
        const uint8_t* from = surface.pixels + static_cast<size_t>(y) * surface.pitch +
                              static_cast<size_t>(left) * bpp;
        uchar* row = image_.scanLine(y);
        if (decode16_) {
            auto* to = reinterpret_cast<QRgb*>(row) + left;
            for (int x = left; x < right; ++x, from += 2) {
                const HostColour c = surface.format.decode(from);
                *to++ = qRgb(c.red, c.green, c.blue);
            }
        } else {
            std::memcpy(row + static_cast<size_t>(left) * bpp, from,
                        static_cast<size_t>(right - left) * bpp);
        }
    }
}

void PictureWidget::present(const SurfaceView& surface, const SurfaceRect& rect) {
    if (!surface.pixels || surface.width <= 0 || surface.height <= 0) return;
    ensureImage(surface);
    copyRect(surface, rect);
    refreshShown(QRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top));
    update(widgetRectOf(rect));
}

void PictureWidget::paletteChanged(const SurfaceView& surface) {
    if (image_.format() != QImage::Format_Indexed8) return;
    applyPalette(surface);
    refreshShown(image_.rect());
    update();
}

void PictureWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    update();
}

void PictureWidget::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRectF picture = pictureRect();
    // Black around the picture (full screen, or before the first present).
    const QRegion outside = QRegion(rect()) - QRegion(picture.toAlignedRect());
    for (const QRect& r : outside & event->region())
        painter.fillRect(r, Qt::black);
    if (image_.isNull()) {
        painter.fillRect(picture, Qt::black);
        return;
    }
    if (shownStale()) refreshShown(image_.rect());
    // One device pixel per image pixel: a plain copy.
    painter.drawImage(picture.topLeft(), shown_);
}

bool PictureWidget::shownStale() const {
    const int n = deviceScale();
    return shown_.size() != image_.size() * n || shown_.devicePixelRatio() != devicePixelRatioF();
}

void PictureWidget::refreshShown(const QRect& wanted) {
    const int n = deviceScale();
    QRect rect = wanted & image_.rect();
    if (shownStale()) {
        shown_ = QImage(image_.size() * n, QImage::Format_RGB32);
        shown_.setDevicePixelRatio(devicePixelRatioF());
        rect = image_.rect();
    }
    if (rect.isEmpty()) return;
    // The rectangle in 32 bits: indexed pixels through the colour table,
    // other depths converted by Qt.
    QImage converted;
    const QImage* source = &image_;
    QPoint origin = rect.topLeft();
    if (image_.format() != QImage::Format_RGB32 && image_.format() != QImage::Format_Indexed8) {
        converted = image_.copy(rect).convertToFormat(QImage::Format_RGB32);
        source = &converted;
        origin = QPoint(0, 0);
    }
    std::array<QRgb, 256> colours{};
    const QList<QRgb> table = image_.colorTable();
    std::copy_n(table.begin(), std::min<qsizetype>(table.size(), 256), colours.begin());
    const bool indexed = image_.format() == QImage::Format_Indexed8;
    const int width = rect.width();
    const size_t rowBytes = static_cast<size_t>(width) * n * 4;
    for (int y = 0; y < rect.height(); ++y) {
        const int top = (rect.top() + y) * n;
        auto* out = reinterpret_cast<QRgb*>(shown_.scanLine(top)) + rect.left() * n;
        const uchar* in = source->constScanLine(origin.y() + y);
        if (indexed)
            enlargeRow(in + origin.x(), width, n, out, [&colours](uchar i) { return colours[i]; });
        else
            enlargeRow(reinterpret_cast<const QRgb*>(in) + origin.x(), width, n, out,
                       [](QRgb c) { return c; });
        for (int k = 1; k < n; ++k)
            std::memcpy(shown_.scanLine(top + k) + rect.left() * n * 4, out, rowBytes);
    }
}

} // namespace kivrel::app
