// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop program's rules apart from the running program: window
// placement and scales, the indicator hit test, the pause reasons, frame
// lateness figures, key codes and the picture widget's scaling.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QTimer>
#include <array>
#include <cstring>
#include <vector>

#include "app/disk_menus.h"
#include "app/frame_loop.h"
#include "app/picture_widget.h"
#include "app/qt_host_keyboard.h"
#include "app/run_control.h"
#include "app/window_layout.h"
#include "frontend/disk_files.h"
#include "frontend/display_surface.h"
#include "frontend/settings.h"
#include "host/host_key_codes.h"
#include "machine/machine.h"

namespace kivrel::app {
namespace {

TEST(WindowLayoutTest, FittingScaleIsTheLargestWholeScaleThatFits) {
    struct Case {
        Size space;
        int wanted;
        int scale;
    } cases[] = {
        {{1920, 1080}, 2, 2}, {{1920, 1080}, 3, 2}, {{2560, 1440}, 3, 3},
        {{1366, 768}, 2, 1},  {{600, 400}, 3, 1},   {{1920, 1080}, 0, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fittingScale({680, 440}, c.space, c.wanted), c.scale)
            << c.space.width << "x" << c.space.height << " wanted " << c.wanted;
}

TEST(WindowLayoutTest, RememberedPositionStaysUnlessTheWindowWouldLeaveTheScreen) {
    const Rect screen{0, 0, 1920, 1080};
    struct Case {
        Point remembered;
        Size window;
        Point placed;
    } cases[] = {
        {{100, 50}, {700, 500}, {100, 50}},
        {{-10, 50}, {700, 500}, {0, 50}},     // before the start: 0
        {{1500, 50}, {700, 500}, {610, 50}},  // sticks out right: centred
        {{100, 900}, {700, 500}, {100, 290}}, // sticks out below: centred
        {{100, 50}, {2000, 500}, {0, 50}},    // wider than the screen: 0
    };
    for (const Case& c : cases) {
        const Point p = placeWindow(c.remembered, c.window, screen);
        EXPECT_EQ(p.x, c.placed.x) << c.remembered.x << "," << c.remembered.y;
        EXPECT_EQ(p.y, c.placed.y) << c.remembered.x << "," << c.remembered.y;
    }
    // A second screen to the right: positions count from its start.
    const Point p = placeWindow({1900, 10}, {700, 500}, {1920, 0, 1280, 1024});
    EXPECT_EQ(p.x, 1920);
}

TEST(WindowLayoutTest, IndicatorHitTestFollowsTheLayoutInForce) {
    FixedHostClock clock;
    Machine machine(MachineConfig{}, {&clock});
    DisplaySurface d(machine, nullptr);
    ASSERT_TRUE(d.create(PixelFormat::bgrx32()));
    const int rowY = d.marginY + d.pictureHeight();
    struct Case {
        uint8_t dispLed;
        int x, y;
        int hit;
    } cases[] = {
        {1, d.marginX + 4, rowY + 5, 0},                 // small: drive A's corner
        {1, d.marginX + 4 + 21, rowY + 14, 0},           // its last pixel
        {1, d.marginX + 4 + 22, rowY + 5, kNoIndicator}, // just beside it
        {1, d.marginX + 4 + 32 * 3, rowY + 5, 3},        // KANA
        {2, d.marginX + 4 + 32 + 27, rowY + 2 + 15, 1},  // large: drive B's last pixel
        {2, d.marginX + 4 + 32 + 28, rowY + 2, kNoIndicator},
        {0, d.marginX + 4, rowY + 5, kNoIndicator}, // hidden
    };
    for (const Case& c : cases) {
        d.options.dispLed = c.dispLed;
        d.chooseIndicatorLayout();
        EXPECT_EQ(indicatorHitTest(d, c.x, c.y), c.hit)
            << int(c.dispLed) << " " << c.x << "," << c.y;
    }
}

TEST(RunControlTest, RunsOnlyWithoutAnyReasonAndNeverWhileSwitching) {
    RunControl run;
    EXPECT_EQ(run.runState(), RunControl::kSwitching);
    EXPECT_FALSE(run.pause(PauseReason::Menu)); // no change while switching
    EXPECT_FALSE(run.endSwitch());
    EXPECT_EQ(run.runState(), RunControl::kPaused);
    EXPECT_TRUE(run.resume(PauseReason::Menu));
    EXPECT_EQ(run.runState(), RunControl::kRunning);
    EXPECT_TRUE(run.pause(PauseReason::Inactive));
    EXPECT_FALSE(run.pause(PauseReason::Dialog));
    EXPECT_FALSE(run.resume(PauseReason::Inactive));
    EXPECT_TRUE(run.paused(PauseReason::Dialog));
    EXPECT_TRUE(run.resume(PauseReason::Dialog));
    EXPECT_FALSE(run.resume(PauseReason::Dialog)); // twice is harmless
}

TEST(FrameLatenessTest, PercentilesInTenthsOfAMillisecond) {
    FrameLateness late;
    EXPECT_EQ(late.percentileMs(0.99), 0);
    for (int i = 0; i < 98; ++i)
        late.add(0.04);
    late.add(1.25);
    late.add(30);
    EXPECT_EQ(late.frames(), 100u);
    EXPECT_DOUBLE_EQ(late.percentileMs(0.5), 0.1);
    EXPECT_DOUBLE_EQ(late.percentileMs(0.99), 1.3);
    EXPECT_DOUBLE_EQ(late.maxMs(), 30);
    late.add(-1); // early counts as on time
    late.add(5000);
    EXPECT_DOUBLE_EQ(late.percentileMs(1.0), FrameLateness::kBuckets / 10.0);
}

// Between two paced frames the loop wakes about once: the timer counts
// whole milliseconds and the final sleep covers what it leaves, instead of
// asking the timer again and again for the last fraction of a millisecond
// (which turned the event loop over some ten times a frame).
TEST(FrameLoopTest, WakesAboutOnceAFrame) {
    struct Target final : FrameTarget {
        int asked = 0;
        int frames = 0;
        bool frameMayRun() override { return ++asked, true; }
        bool noWait() override { return false; }
        uint16_t frameMilliseconds() override { return 17; }
        void runFrame() override { ++frames; }
        bool secondElapsed(uint32_t) override { return true; }
    } target;
    FrameLoop loop(target);
    loop.start();
    QEventLoop events;
    QTimer::singleShot(500, &events, &QEventLoop::quit);
    events.exec();
    loop.stop();
    ASSERT_GE(target.frames, 5);
    // Each frame asks twice (when it fires and when the next is scheduled).
    EXPECT_LE(target.asked, 3 * target.frames + 2) << target.frames << " frames";
}

TEST(QtHostKeyboardTest, PhysicalKeysWhateverTheLayout) {
    // The key right of L: ';' on a US layout, '+' on a Japanese one; both
    // are the machine's SEMICOLON key position.
    const QKeyEvent us(QEvent::KeyPress, Qt::Key_Semicolon, Qt::NoModifier, 47, 0, 0);
    const QKeyEvent jp(QEvent::KeyPress, Qt::Key_Plus, Qt::ShiftModifier, 47, 0, 0);
    EXPECT_EQ(QtHostKeyboard::machineKey(us), 0x27);
    EXPECT_EQ(QtHostKeyboard::machineKey(jp), 0x27);
    // Without a native code the key value is used.
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        uint8_t code;
    } cases[] = {
        {Qt::Key_A, Qt::NoModifier, 0x1E},
        {Qt::Key_Z, Qt::NoModifier, 0x2C},
        {Qt::Key_1, Qt::NoModifier, hostkey::kDigit1},
        {Qt::Key_0, Qt::NoModifier, hostkey::kDigit0},
        {Qt::Key_8, Qt::KeypadModifier, hostkey::kNumpad8},
        {Qt::Key_F5, Qt::NoModifier, hostkey::kF5},
        {Qt::Key_Up, Qt::NoModifier, hostkey::kUp},
        {Qt::Key_Return, Qt::NoModifier, hostkey::kReturn},
        {Qt::Key_Eacute, Qt::NoModifier, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QtHostKeyboard::machineKeyFromQtKey(c.key, c.modifiers), c.code) << c.key;
}

TEST(QtHostKeyboardTest, EventsWaitForTheFrameOnlyWhileAcquired) {
    QtHostKeyboard keyboard;
    keyboard.keyEvent(0x1E, true); // not acquired: dropped
    EXPECT_EQ(keyboard.pending(), 0u);
    keyboard.acquire();
    keyboard.keyEvent(0x1E, true);
    keyboard.keyEvent(0, true); // a key the machine lacks
    keyboard.keyEvent(0x1E, false);
    std::array<HostKeyEvent, 1> one;
    size_t count = 0;
    EXPECT_EQ(keyboard.fetchKeyEvents(one, count), KeyFetchResult::Ok);
    ASSERT_EQ(count, 1u);
    EXPECT_TRUE(one[0].down);
    EXPECT_EQ(keyboard.pending(), 1u); // the release waits for the next fetch
    keyboard.unacquire();
    EXPECT_EQ(keyboard.pending(), 0u);
}

// A view of a 680 x 440 surface: the 640 x 400 picture with its margins.
SurfaceView surfaceView(std::vector<uint8_t>& pixels, PixelFormat format) {
    SurfaceView view;
    view.pixels = pixels.data();
    view.width = 680;
    view.height = 440;
    view.pitch = 680 * format.bytesPerPixel();
    view.format = format;
    return view;
}

TEST(PictureWidgetTest, WholeScalesOrProportionsCentredInAnySize) {
    PictureWidget picture;
    std::vector<uint8_t> pixels(680 * 440 * 4, 0);
    pixels[(10 * 680 + 20) * 4 + 2] = 0xFF; // one red pixel at (20, 10)
    SurfaceView view = surfaceView(pixels, PixelFormat::bgrx32());
    picture.setWindowScale(2);
    picture.present(view, {0, 0, 680, 440});
    EXPECT_EQ(picture.sizeHint(), QSize(1360, 880));
    picture.resize(picture.sizeHint());
    EXPECT_EQ(picture.image().pixel(20, 10), qRgb(255, 0, 0));
    EXPECT_EQ(picture.toSurface(QPoint(41, 21)), QPoint(20, 10));
    // Only the changed rectangle is copied.
    pixels[(10 * 680 + 20) * 4 + 2] = 0;
    pixels[(11 * 680 + 20) * 4 + 1] = 0xFF;
    picture.present(view, {0, 11, 680, 12});
    EXPECT_EQ(picture.image().pixel(20, 10), qRgb(255, 0, 0));
    EXPECT_EQ(picture.image().pixel(20, 11), qRgb(0, 255, 0));
    // What is drawn: each surface pixel as 2 x 2.
    const QImage drawn = picture.grab().toImage();
    EXPECT_EQ(drawn.pixel(40, 20), qRgb(255, 0, 0));
    EXPECT_EQ(drawn.pixel(41, 21), qRgb(255, 0, 0));
    EXPECT_EQ(drawn.pixel(42, 20), qRgb(0, 0, 0));
    // Drawn straight into an image (as into the window's backing store):
    // every dot as the surface has it, whether the rows around it are
    // equal or not.
    for (int y : {30, 31, 33}) // 30 and 31 equal, 32 differs, 33 differs
        pixels[(static_cast<size_t>(y) * 680 + 7) * 4] = 0xFF;
    picture.present(view, {0, 30, 680, 34});
    QImage direct(picture.size(), QImage::Format_RGB32);
    direct.fill(Qt::white);
    picture.render(&direct);
    int wrong = 0;
    for (int y = 0; y < direct.height(); ++y)
        for (int x = 0; x < direct.width(); ++x)
            wrong += direct.pixel(x, y) != (picture.image().pixel(x / 2, y / 2) | 0xFF000000u);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(direct.pixel(15, 63), qRgb(0, 0, 255));
    EXPECT_EQ(direct.pixel(15, 64), qRgb(0, 0, 0));

    // Any other size: the largest whole scale that fits, centred.
    struct Case {
        QSize widget;
        PictureWidget::Scaling scaling;
        QRectF picture;
    } cases[] = {
        {{1920, 1080}, PictureWidget::Scaling::Integer, {280, 100, 1360, 880}},
        {{1400, 1000}, PictureWidget::Scaling::Integer, {20, 60, 1360, 880}},
        {{600, 400}, PictureWidget::Scaling::Integer, {-40, -20, 680, 440}}, // too small: cut
        {{1920, 1080}, PictureWidget::Scaling::Aspect, {125, 0, 1669, 1080}},
        {{1360, 1080}, PictureWidget::Scaling::Aspect, {0, 100, 1360, 880}},
    };
    for (const Case& c : cases) {
        picture.setScaling(c.scaling);
        picture.resize(c.widget);
        EXPECT_EQ(picture.pictureRect(), c.picture) << c.widget.width() << "x" << c.widget.height();
        const QPointF red = c.picture.topLeft() + QPointF(20.5, 11.5) * (c.picture.width() / 680);
        EXPECT_EQ(picture.toSurface(red.toPoint()), QPoint(20, 11));
        const QImage shown = picture.grab().toImage();
        if (c.picture.x() >= 0) {
            EXPECT_EQ(qGreen(shown.pixel(red.toPoint())), 255) << c.widget.width();
        }
    }
    picture.setFullScreen(true);
    EXPECT_EQ(picture.minimumSizeHint(), QSize(0, 0));
}

// The widget draws the picture area from the machine's dots itself, the
// surface giving only what lies around it: every device pixel, whether
// painted straight into an image (as into the window's backing store) or
// through the widget's own image, is the surface pixel or the dot's colour
// it stands on, at any scale, after a whole and after a partial present.
TEST(PictureWidgetTest, DrawsTheDotsItselfWithTheSurfaceAroundThem) {
    struct Case {
        PixelFormat format;
        int scale;
    } cases[] = {{PixelFormat::bgrx32(), 2},
                 {PixelFormat::bgrx32(), 3},
                 {PixelFormat::indexed8(), 2},
                 {PixelFormat::rgb565(), 1}};
    for (const Case& c : cases) {
        const int bpp = c.format.bytesPerPixel();
        std::array<HostColour, 256> palette{};
        std::array<std::array<uint8_t, 4>, 256> pixels{};
        for (int v = 0; v < 256; ++v) {
            palette[static_cast<size_t>(v)] = {static_cast<uint8_t>(v),
                                               static_cast<uint8_t>(255 - v),
                                               static_cast<uint8_t>(v * 3)};
            pixels[static_cast<size_t>(v)] =
                c.format.indexed() ? std::array<uint8_t, 4>{static_cast<uint8_t>(v), 0, 0, 0}
                                   : c.format.encode(palette[static_cast<size_t>(v)]);
        }
        // The border in one colour, with a mark in the left margin on one
        // line of a dot row only (as a lamp stands there beside the picture).
        std::vector<uint8_t> surface(680 * 440 * bpp);
        for (size_t i = 0; i < 680 * 440; ++i)
            std::memcpy(&surface[i * bpp], pixels[200].data(), bpp);
        std::memcpy(&surface[(31 * 680 + 5) * bpp], pixels[17].data(), bpp);
        std::vector<uint8_t> dots(640 * 200);
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 640; ++x)
                dots[static_cast<size_t>(y) * 640 + x] = static_cast<uint8_t>(x * 7 + y * 13);
        PictureSource source{dots.data(), 640, 200, 640, 20, 20, &pixels};
        SurfaceView view = surfaceView(surface, c.format);
        view.palette = &palette;
        view.picture = &source;
        const auto colourOf = [&](const uint8_t* p) {
            // 16 bits widen as Qt widens its RGB16 images.
            if (bpp == 2) return QImage(p, 1, 1, QImage::Format_RGB16).pixel(0, 0);
            const HostColour h = c.format.indexed() ? palette[p[0]] : c.format.decode(p);
            return qRgb(h.red, h.green, h.blue);
        };
        const auto expected = [&](int x, int y) {
            if (x >= 20 && x < 660 && y >= 20 && y < 420)
                return colourOf(
                    pixels[dots[static_cast<size_t>((y - 20) / 2) * 640 + x - 20]].data());
            return colourOf(&surface[(static_cast<size_t>(y) * 680 + x) * bpp]);
        };
        const auto wrongPixels = [&](PictureWidget& picture) {
            QImage direct(picture.size(), QImage::Format_RGB32);
            direct.fill(Qt::white);
            picture.render(&direct);
            const QImage& image = picture.image();
            int wrong = 0;
            for (int y = 0; y < 440 * c.scale; ++y)
                for (int x = 0; x < 680 * c.scale; ++x)
                    wrong += direct.pixel(x, y) != expected(x / c.scale, y / c.scale);
            for (int y = 0; y < 440; ++y)
                for (int x = 0; x < 680; ++x)
                    wrong += (image.pixel(x, y) | 0xFF000000u) != expected(x, y);
            return wrong;
        };
        PictureWidget picture;
        ASSERT_TRUE(picture.drawsPicture());
        picture.setWindowScale(c.scale);
        picture.present(view, {0, 0, 680, 440});
        picture.resize(picture.sizeHint());
        EXPECT_EQ(wrongPixels(picture), 0) << c.format.bitsPerPixel << " bits x" << c.scale;
        // Dot rows 5 and 6 change and are presented alone.
        for (int x = 0; x < 640; ++x) {
            dots[5 * 640 + x] = static_cast<uint8_t>(x);
            dots[6 * 640 + x] = static_cast<uint8_t>(255 - x);
        }
        picture.present(view, {20, 30, 660, 34});
        EXPECT_EQ(wrongPixels(picture), 0) << c.format.bitsPerPixel << " bits x" << c.scale;
    }
}

// A present repaints the dot rows that show something else, not every row
// the machine's changed rectangle covers; new colours repaint every row.
TEST(PictureWidgetTest, RepaintsOnlyTheDotRowsThatShowSomethingElse) {
    struct RecordingPicture : PictureWidget {
        QRegion painted;
        void paintEvent(QPaintEvent* event) override {
            painted += event->region();
            PictureWidget::paintEvent(event);
        }
    };
    std::array<HostColour, 256> palette{};
    std::array<std::array<uint8_t, 4>, 256> pixels{};
    for (int v = 0; v < 256; ++v) {
        palette[static_cast<size_t>(v)] = {static_cast<uint8_t>(v), 0, 0};
        pixels[static_cast<size_t>(v)] = PixelFormat::bgrx32().encode(palette[v]);
    }
    std::vector<uint8_t> surface(680 * 440 * 4, 0);
    std::vector<uint8_t> dots(640 * 200, 1);
    PictureSource source{dots.data(), 640, 200, 640, 20, 20, &pixels};
    SurfaceView view = surfaceView(surface, PixelFormat::bgrx32());
    view.palette = &palette;
    view.picture = &source;

    RecordingPicture picture;
    picture.setWindowScale(2);
    picture.present(view, {0, 0, 680, 440});
    picture.resize(picture.sizeHint());
    picture.show();
    QCoreApplication::processEvents();
    const QRect dotArea(40, 40, 1280, 800); // widget pixels
    const auto paintedDots = [&](const SurfaceRect& changed) {
        picture.painted = QRegion();
        picture.present(view, changed);
        QCoreApplication::processEvents();
        return picture.painted & dotArea;
    };

    // The whole screen presented again as it was: no dot row painted.
    EXPECT_TRUE(paintedDots({0, 0, 680, 440}).isEmpty());
    // Dot rows 5 and 9 changed under a rectangle over the whole picture.
    std::memset(&dots[5 * 640], 7, 640);
    std::memset(&dots[9 * 640], 8, 640);
    EXPECT_EQ(paintedDots({20, 20, 660, 420}), QRegion(40, 60, 1280, 4) + QRegion(40, 76, 1280, 4));
    EXPECT_EQ(qRed(picture.image().pixel(100, 30)), 7);
    EXPECT_EQ(qRed(picture.image().pixel(100, 38)), 8);
    // New colours for the same dots: every row, beyond the rectangle too.
    pixels[1] = PixelFormat::bgrx32().encode({99, 0, 0});
    EXPECT_EQ(paintedDots({20, 20, 660, 22}), QRegion(dotArea));
    EXPECT_EQ(qRed(picture.image().pixel(100, 400)), 99);
}

TEST(DiskHistoryTest, HistoryIdsNameADriveAndAnEntry) {
    struct Case {
        int id;
        int drive; // -1: not a history item
        int entry;
    } cases[] = {
        {40040, 0, 0},  {40041, 1, 0},  {40044, 0, 2},  {40045, 1, 2}, // Alt(+Shift)+3
        {40058, 0, 9},  {40059, 1, 9},  {40068, 0, 14}, {40069, 1, 14},
        {40039, -1, 0}, {40070, -1, 0},
    };
    for (const Case& c : cases) {
        const auto target = historyTarget(c.id);
        ASSERT_EQ(target.has_value(), c.drive >= 0) << c.id;
        if (!target) continue;
        EXPECT_EQ(target->drive, c.drive) << c.id;
        EXPECT_EQ(target->entry, c.entry) << c.id;
        EXPECT_EQ(historyCommandId(c.drive, c.entry), c.id);
    }
}

TEST(DiskHistoryTest, ItemTextsShowPathsOrTitles) {
    Settings s;
    recordInHistory(s, "/disks/b&w.1dd", "b&w");
    recordInHistory(s, "/disks/game.zip", "GAME (ZIP)");
    recordInHistory(s, "/disks/b&w.1dd", "b&w"); // again: to the top, once
    EXPECT_EQ(s.lastDisk[0], "/disks/b&w.1dd");
    EXPECT_EQ(s.lastDisk[1], "/disks/game.zip");
    EXPECT_TRUE(s.lastDisk[2].empty());
    EXPECT_EQ(historyItemText(s, 0), QStringLiteral("&1: /disks/b&&w.1dd"));
    EXPECT_EQ(historyItemText(s, 2), QStringLiteral("&3: "));
    EXPECT_EQ(historyItemText(s, 9), QStringLiteral(" : "));
    s.useDiskTitle = true;
    EXPECT_EQ(historyItemText(s, 1), QStringLiteral("&2: GAME (ZIP)"));
    s.lastDisk[9] = "/disks/ten.1dd";
    s.lastDiskTitle[9] = "ten";
    EXPECT_EQ(historyItemText(s, 9), QStringLiteral(" : ten"));
}

TEST(DiskHistoryTest, SnapshotsAreToldByTheirExtension) {
    for (const char* name : {"a.sm7", "/x/STATE.SM7", "b.Sm7"})
        EXPECT_TRUE(isSnapshotFile(name)) << name;
    for (const char* name : {"a.sm", "sm7", "a.sm7.1dd", "", "a.sm8"})
        EXPECT_FALSE(isSnapshotFile(name)) << name;
}

} // namespace
} // namespace kivrel::app
