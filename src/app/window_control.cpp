// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/window_control.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QScreen>
#include <QTimer>
#include <algorithm>

#include "app/actions.h"
#include "app/command_ids.h"
#include "app/machine_controller.h"
#include "app/main_window.h"
#include "app/picture_widget.h"
#include "app/qt_input_devices.h"
#include "app/window_layout.h"
#include "frontend/settings.h"
#include "frontend/user_interface.h"

namespace kivrel::app {

WindowControl::WindowControl(MainWindow& window, MachineController& controller, Settings& settings,
                             UserInterface& ui, QtInputDevices& inputs, QObject* parent)
    : QObject(parent), window_(window), controller_(controller), settings_(settings), ui_(ui),
      inputs_(inputs) {}

// ---------------------------------------------------------------- start-up

void WindowControl::showWindow() {
    DisplaySurface& display = controller_.display();
    display.fullScreen = false;
    display.layout();
    PictureWidget& picture = window_.picture();
    picture.setScaling(settings_.aspectScale ? PictureWidget::Scaling::Aspect
                                             : PictureWidget::Scaling::Integer);
    picture.resizeWindow(display.surfaceWidth, display.surfaceHeight);
    picture.setWindowScale(effectiveWindowScale());
    placeWindow();
    window_.show();
    followScreen();
}

PixelFormat WindowControl::surfaceFormat() const {
    // The 256-colour modes keep their palette surface: full screen unless
    // FullMode keeps the desktop's depth, and a window with Mode256.
    const bool indexed = controller_.display().fullScreen ? !settings_.fullMode : settings_.mode256;
    return indexed ? PixelFormat::indexed8() : PixelFormat::bgrx32();
}

bool WindowControl::createDisplay() {
    return controller_.display().create(surfaceFormat());
}

void WindowControl::placeWindow() {
    window_.fitToPicture();
    QScreen* screen = window_.screen() ? window_.screen() : QGuiApplication::primaryScreen();
    const QRect frame = window_.frameGeometry();
    // Before the window is shown its frame is not known: count a title bar.
    const int frameWidth = std::max(frame.width(), window_.width());
    const int frameHeight = std::max(frame.height(), window_.height() + 30);
    Point at{settings_.winPosX, settings_.winPosY};
    if (screen) {
        const QRect area = screen->availableGeometry();
        at = app::placeWindow(at, {frameWidth, frameHeight},
                              {area.x(), area.y(), area.width(), area.height()});
    }
    window_.moveQuietly(at.x, at.y);
}

Size WindowControl::roomForPicture() const {
    QScreen* screen = window_.screen() ? window_.screen() : QGuiApplication::primaryScreen();
    if (!screen) return {1 << 20, 1 << 20};
    const QRect area = screen->availableGeometry();
    // Room for the frame and the menu bar.
    return {area.width() - kFrameAllowance.width, area.height() - kFrameAllowance.height};
}

int WindowControl::effectiveWindowScale() const {
    const DisplaySurface& display = controller_.display();
    return fittingScale({display.surfaceWidth, display.surfaceHeight}, roomForPicture(),
                        settings_.windowScale);
}

void WindowControl::followScreen() {
    // Scales whose window would not fit the screen are greyed, saying why;
    // the one in force is checked (the setting keeps the one asked for).
    const DisplaySurface& display = controller_.display();
    const Size room = roomForPicture();
    const int effective = effectiveWindowScale();
    ActionSet& actions = window_.actions();
    for (int scale = kMinWindowScale; scale <= kMaxWindowScale; ++scale) {
        const int id = kWindowScale1 + scale - 1;
        const bool fits =
            scale == 1 || scaleFits({display.surfaceWidth, display.surfaceHeight}, room, scale);
        actions.setEnabled(id, fits);
        actions.setChecked(id, scale == effective);
        if (QAction* action = actions.action(id))
            action->setToolTip(
                fits ? QString()
                     : QStringLiteral("この画面には収まりません (%1×%2 のウィンドウが必要です)")
                           .arg(display.surfaceWidth * scale + kFrameAllowance.width)
                           .arg(display.surfaceHeight * scale + kFrameAllowance.height));
    }
}

// ---------------------------------------------------------------- modal pieces

void WindowControl::modalStarted() {
    if (modalDepth_++ == 0) controller_.pause(PauseReason::Dialog);
}

void WindowControl::modalEnded() {
    if (modalDepth_ > 0 && --modalDepth_ == 0) {
        returnActivation();
        controller_.resume(PauseReason::Dialog);
    }
}

void WindowControl::returnActivation() {
    // Without a window manager nobody hands the activation back once a
    // dialog or a menu has gone.
    if (window_.isVisible() && !window_.isMinimized() && !window_.isActiveWindow())
        window_.activateWindow();
}

// ---------------------------------------------------------------- full screen and size

void WindowControl::redrawWholePicture() {
    controller_.redraw();
}

void WindowControl::switchScreenMode(bool fullScreen) {
    DisplaySurface& display = controller_.display();
    const bool wasSwitching = controller_.runControl().switching();
    controller_.beginSwitch();
    // The splash belongs to the start: a switch made later shows none.
    const uint16_t splashLeft = display.splashCountdown;
    display.options.dispSplash = settings_.dispSplash && splashLeft != 0;
    display.release();
    display.fullScreen = fullScreen;
    window_.setFullScreenStyle(fullScreen);
    display.layout();
    const bool created = createDisplay();
    display.options.dispSplash = settings_.dispSplash;
    if (!created) {
        ui_.showError(kModeSwitchFailedMessage);
        window_.close();
        return;
    }
    display.splashCountdown = splashLeft;
    window_.picture().resizeWindow(display.surfaceWidth, display.surfaceHeight);
    if (!fullScreen) window_.picture().setWindowScale(effectiveWindowScale());
    redrawWholePicture();
    display.pushPalette();
    window_.actions().setChecked(kFullScreen, display.fullScreen);
    if (!wasSwitching) controller_.endSwitch();
}

void WindowControl::setWindowScale(int scale) {
    settings_.windowScale = std::clamp(scale, kMinWindowScale, kMaxWindowScale);
    followScreen();
    if (controller_.display().fullScreen) return;
    window_.picture().setWindowScale(effectiveWindowScale());
    // The window shows the picture at that scale again, also after the
    // user resized or maximised it.
    placeWindow();
}

void WindowControl::setAspectScale(bool aspect) {
    settings_.aspectScale = aspect;
    window_.picture().setScaling(aspect ? PictureWidget::Scaling::Aspect
                                        : PictureWidget::Scaling::Integer);
    window_.actions().setChecked(kScalingInteger, !aspect);
    window_.actions().setChecked(kScalingAspect, aspect);
}

// ---------------------------------------------------------------- pop-ups

void WindowControl::contextMenu(QPoint surfacePoint, QPoint globalPos, bool fromKeyboard) {
    ActionSet& actions = window_.actions();
    QMenu* popup = actions.shortPopup();
    if (!fromKeyboard) {
        const DisplaySurface& display = controller_.display();
        const int hit = indicatorHitTest(display, surfacePoint.x(), surfacePoint.y());
        if (hit == DisplaySurface::kDriveA || hit == DisplaySurface::kDriveB)
            popup = actions.driveMenu(hit);
        else if (display.fullScreen && window_.picture().mapFromGlobal(globalPos).y() < 32)
            popup = actions.fullPopup();
    }
    openPopup(popup, globalPos);
}

void WindowControl::openFullPopup() {
    // Also while the user's pause lasts: the menus are how it ends.
    if (controller_.display().fullScreen && !controller_.runControl().switching())
        openPopup(window_.actions().fullPopup(), window_.picture().mapToGlobal(QPoint(5, 5)));
}

void WindowControl::openPopup(QMenu* menu, QPoint globalPos) {
    lastPopup_ = menu;
    menu->popup(globalPos);
}

// ---------------------------------------------------------------- window events

void WindowControl::windowActivated(bool active) {
    if (controller_.runControl().switching()) return;
    if (active) {
        controller_.resume(PauseReason::Inactive);
        return;
    }
    // A pop-up menu of this window taking the activation is the menu rule's.
    if (QApplication::activePopupWidget() || qobject_cast<QMenu*>(QApplication::activeWindow()))
        return;
    // The activation going between the main window and the debugger window
    // stays with the program: the machine runs on (the debugger holds it
    // when it should).
    const QWidget* now = QApplication::activeWindow();
    if (now == &window_) return;
    if (now && now->inherits("kivrel::app::DebuggerWindow")) {
        // The keys held in the main window never see their release there.
        controller_.machine().releaseKeys();
        return;
    }
    controller_.pause(PauseReason::Inactive);
}

void WindowControl::windowMinimised(bool minimised) {
    if (controller_.runControl().switching()) return;
    minimised ? controller_.pause(PauseReason::Minimised)
              : controller_.resume(PauseReason::Minimised);
}

void WindowControl::windowMoved(int outerX, int outerY, bool byUser) {
    if (controller_.runControl().switching() || controller_.display().fullScreen) return;
    settings_.winPosX = outerX;
    settings_.winPosY = outerY;
    if (!byUser) return;
    if (!moveSettled_) {
        moveSettled_ = new QTimer(this);
        moveSettled_->setSingleShot(true);
        connect(moveSettled_, &QTimer::timeout, this,
                [this] { controller_.resume(PauseReason::Move); });
    }
    controller_.pause(PauseReason::Move);
    moveSettled_->start(kMoveSettleMilliseconds);
}

void WindowControl::requestClose() {
    // The window system refuses to close a window under a modal dialog.
    windowClosing();
    window_.hide();
}

void WindowControl::windowClosing() {
    // No more frames; the event loop ends and main() shuts the program down.
    if (closing_) return;
    closing_ = true;
    controller_.stopFrames();
    controller_.pause(PauseReason::Dialog);
    // A dialog still open (the window was closed from outside) ends too.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget != &window_ && widget->isVisible() && widget->isModal()) widget->close();
    if (closed) closed();
}

void WindowControl::menuOpened(bool open) {
    if (controller_.runControl().switching()) return;
    if (open) {
        if (openMenus_++ == 0) {
            if (menusOpening) menusOpening();
            controller_.pause(PauseReason::Menu);
        }
        return;
    }
    if (openMenus_ > 0) --openMenus_;
    // Moving from one menu of the bar to the next closes one before the
    // other opens: resume only when no menu opened meanwhile.
    QTimer::singleShot(0, this, [this] {
        if (openMenus_ != 0) return;
        returnActivation();
        controller_.resume(PauseReason::Menu);
    });
}

void WindowControl::mouseMoved() {
    showCursor();
}

void WindowControl::screenChanged() {
    if (controller_.runControl().switching() || closing_) return;
    if (controller_.display().fullScreen) {
        window_.showFullScreen();
        return;
    }
    followScreen();
    window_.picture().setWindowScale(effectiveWindowScale());
}

void WindowControl::secondTick() {
    // The cursor hides after three still seconds in full screen.
    if (cursorShown_ && controller_.runControl().running() && controller_.display().fullScreen) {
        if (++cursorIdleSeconds_ >= 3) {
            cursorIdleSeconds_ = 0;
            cursorShown_ = false;
            window_.picture().setCursor(Qt::BlankCursor);
        }
    } else {
        cursorIdleSeconds_ = 0;
    }
}

void WindowControl::showCursor() {
    cursorIdleSeconds_ = 0;
    if (cursorShown_) return;
    cursorShown_ = true;
    window_.picture().unsetCursor();
}

} // namespace kivrel::app
