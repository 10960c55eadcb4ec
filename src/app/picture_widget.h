// SPDX-License-Identifier: GPL-3.0-or-later
// The widget that shows the machine's picture: the display model presents
// changed rectangles of its surface here (DisplayHost), the widget copies
// them into its own image at the surface's size and draws that enlarged.
//
// The widget takes whatever size its window gives it (a window of any
// size, maximised, or the whole screen) and centres the picture in it,
// black around:
//   Integer  the largest whole number of device pixels per surface pixel
//            that fits (at least 1), nearest-neighbour: every pixel sharp
//            and alike;
//   Aspect   the largest size that fits with the surface's proportions; the
//            image is first enlarged by the largest whole factor below that
//            size, then smoothed to it, which keeps edges as sharp as a
//            fractional scale allows.
// The window scale is the size the window asks for (sizeHint): the surface
// times that scale, in device pixels on a HiDPI screen.
//
// Surfaces of 8 bits are kept in an indexed image with the host palette;
// 16-, 24- and 32-bit surfaces are copied as they are. The widget draws the
// picture area itself (DisplayHost::drawsPicture): it keeps a copy of the
// machine's dots (128 KB, against 1.2 MB of surface) and the colour of each
// dot value, and copies only the border, lamps and splash from the surface.
// In the integer mode the enlarged pixels are written straight into the
// window's backing image while it is painted, when the platform paints into
// plain 32-bit memory: one pass from the dots to what the window system
// shows, each dot row enlarged once for its two surface lines. Elsewhere
// (other backing stores, the offscreen platform, the aspect mode) the dots
// are first brought into the image, and the painter scales the changed part.
//
// Short messages ("状態を保存しました" ...) are drawn over the picture for a
// few seconds; they are the window's, never part of the machine's picture.
#pragma once

#include <QImage>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "frontend/display_host.h"

namespace kivrel::app {

class PictureWidget : public QWidget, public DisplayHost {
  public:
    enum class Scaling { Integer, Aspect };
    static constexpr int kMessageMilliseconds = 2500;

    explicit PictureWidget(QWidget* parent = nullptr);

    // ---- DisplayHost ----
    void present(const SurfaceView& surface, const SurfaceRect& rect) override;
    void paletteChanged(const SurfaceView& surface) override;
    void resizeWindow(int clientWidth, int clientHeight) override;
    bool drawsPicture() const override { return true; }

    // The size the window asks for: each surface pixel drawn scale x scale
    // (device pixels on a HiDPI screen).
    void setWindowScale(int scale);
    int windowScale() const { return windowScale_; }
    void setScaling(Scaling scaling);
    Scaling scaling() const { return scaling_; }
    // Full screen: the size hint is of no interest, nor the minimum size.
    void setFullScreen(bool fullScreen);
    // Called when the size the widget asks for changed (the surface or the
    // window scale): the window may follow.
    std::function<void()> sizeChanged;

    // What is shown, at the surface's own size (the dots brought into it).
    const QImage& image();
    QSize surfaceSize() const { return surfaceSize_; }
    // The whole device pixels per surface pixel (Integer; in Aspect the
    // factor the image is enlarged by before it is smoothed), and where
    // the picture stands in the widget (logical coordinates).
    int deviceScale() const;
    QRectF pictureRect() const;
    // A widget point in surface coordinates (may lie outside the surface).
    QPoint toSurface(QPoint widgetPoint) const;

    // A message over the picture, for milliseconds (0: until cleared).
    void showMessage(const QString& text, int milliseconds = kMessageMilliseconds);
    void clearMessage();
    // The message shown while no other is (the pause): a timed message
    // shows over it and gives way to it again; empty: none.
    void setLastingMessage(const QString& text);
    // What is shown now.
    QString message() const { return message_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void ensureImage(const SurfaceView& surface);
    void copyRect(const SurfaceView& surface, const QRect& rect);
    void applyPalette(const SurfaceView& surface);
    // The dots of the presented rectangle (surface coordinates) taken in;
    // returns the part of the picture area that shows something else now.
    QRegion takeDots(const SurfaceView& surface, const QRect& changed);
    void copyDotRows(const PictureSource& source, int firstRow, int endRow);
    void takeDotColours(const SurfaceView& surface);
    // The dots not yet in image_ written into it.
    void bringDotsIntoImage();
    QRect widgetRectOf(const QRect& surfaceRect) const;
    // Integer mode: the enlarged pixels of the region straight into the
    // painter's image; false when the painter does not paint into one.
    bool paintDirectly(QPainter& painter, const QRegion& region);
    // One row of device pixels from a row of image_ (RGB32 or indexed),
    // each surface pixel n wide, starting firstDeviceX pixels into the row.
    void enlargeRow(int surfaceRow, int firstDeviceX, int deviceWidth, int n, QRgb* out) const;
    // The same from a row of the dots (each dot n device pixels wide).
    void enlargeDots(int dotRow, int firstDeviceX, int deviceWidth, int n, QRgb* out) const;
    // Aspect mode: the image enlarged by deviceScale(), redone where stale.
    void refreshEnlarged(const QRect& rect);
    QRect messageRect() const;
    void paintMessage(QPainter& painter);

    // The machine's picture as last presented, when the surface leaves its
    // picture area to the widget.
    struct Dots {
        bool shown = false;
        std::vector<uint8_t> values; // width x height, top row first
        int width = 0;
        int height = 0;
        int left = 0; // where dot (0, 0) stands on the surface
        int top = 0;
        QRect area; // the surface pixels the dots cover (two lines a row)
        std::array<std::array<uint8_t, 4>, 256> pixels{}; // as the surface holds them
        std::array<QRgb, 256> colours{};                  // opaque
    };

    QImage image_;
    Dots dots_;
    QRect imageBehind_; // part of image_'s picture area not yet from the dots
    QImage enlarged_;   // Aspect: image_ x deviceScale(), RGB32
    QRect enlargedStale_;
    QSize surfaceSize_{680, 440};
    int windowScale_ = 2;
    Scaling scaling_ = Scaling::Integer;
    bool fullScreen_ = false;
    bool decode16_ = false; // 16-bit masks Qt has no format for: decoded to 32 bits
    QRgb colours_[256] = {};
    QString message_;
    QString lastingMessage_;
    QTimer messageTimer_;
};

} // namespace kivrel::app
