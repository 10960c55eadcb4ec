// The widget that shows the machine's picture: the display model presents
// changed rectangles of its surface here (DisplayHost), and the widget
// copies them into its own image and draws it scaled by a whole factor with
// nearest-neighbour sampling, so pixels stay sharp.
//
// In a window the widget is exactly the surface times the window scale; on
// a HiDPI screen the factor is taken in device pixels, so a surface pixel
// always covers a whole number of them. Full screen, the picture is centred
// at the largest whole scale that fits the widget, black around it.
//
// Surfaces of 8 bits are kept in an indexed image with the host palette;
// 16-, 24- and 32-bit surfaces are copied as they are. What is drawn is a
// second image already enlarged to device pixels, of which only the changed
// rectangle is redone: drawing it is then a plain copy, far cheaper than
// letting the painter scale the picture on every frame.
#pragma once

#include <QImage>
#include <QWidget>
#include <functional>

#include "frontend/display_host.h"

namespace kivrel::app {

class PictureWidget : public QWidget, public DisplayHost {
  public:
    explicit PictureWidget(QWidget* parent = nullptr);

    // ---- DisplayHost ----
    void present(const SurfaceView& surface, const SurfaceRect& rect) override;
    void paletteChanged(const SurfaceView& surface) override;
    void resizeWindow(int clientWidth, int clientHeight) override;

    // Window mode: each surface pixel is drawn scale x scale (logical pixels).
    void setWindowScale(int scale);
    int windowScale() const { return windowScale_; }
    // Full screen: the widget takes whatever size it is given.
    void setFullScreen(bool fullScreen);
    // Called when the widget's fixed size changed (the window follows).
    std::function<void()> sizeChanged;

    // What is shown, at the surface's own size.
    const QImage& image() const { return image_; }
    QSize surfaceSize() const { return surfaceSize_; }
    // The device pixels per surface pixel, and where the picture stands in
    // the widget (logical coordinates).
    int deviceScale() const;
    QRectF pictureRect() const;
    // A widget point in surface coordinates (may lie outside the surface).
    QPoint toSurface(QPoint widgetPoint) const;

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void ensureImage(const SurfaceView& surface);
    void copyRect(const SurfaceView& surface, const SurfaceRect& rect);
    void applyPalette(const SurfaceView& surface);
    void updateFixedSize();
    QRect widgetRectOf(const SurfaceRect& rect) const;
    // The enlarged image: made again when its size is stale, else the
    // rectangle (surface pixels) redone.
    void refreshShown(const QRect& rect);
    bool shownStale() const;

    QImage image_;
    QImage shown_; // RGB32, surface x deviceScale()
    QSize surfaceSize_{680, 440};
    int windowScale_ = 2;
    bool fullScreen_ = false;
    bool decode16_ = false; // 16-bit masks Qt has no format for: decoded to 32 bits
};

} // namespace kivrel::app
