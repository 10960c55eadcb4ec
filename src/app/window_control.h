// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's control: where the window stands and how large it
// shows the picture, full screen, the pop-up menus, the cursor in full
// screen, and the window's events turned into the pause rule (a menu, a
// modal dialog, a window move, an inactive or minimised window hold the
// emulation).
#pragma once

#include <QObject>
#include <QPoint>
#include <functional>

#include "app/run_control.h"
#include "app/window_layout.h"

class QMenu;
class QTimer;

namespace kivrel {
class UserInterface;
struct PixelFormat;
struct Settings;
} // namespace kivrel

namespace kivrel::app {

class MachineController;
class MainWindow;
class QtInputDevices;

class WindowControl final : public QObject {
    Q_OBJECT

  public:
    static constexpr const char* kDisplayFailedMessage =
        " 画面の初期化に失敗しました。\n\n画面モードが「256色」になっているか確認してください。";
    static constexpr const char* kModeSwitchFailedMessage = "画面モード切り替えに失敗しました。";
    // A moved window counts as still after this long without a move.
    static constexpr int kMoveSettleMilliseconds = 250;

    WindowControl(MainWindow& window, MachineController& controller, Settings& settings,
                  UserInterface& ui, QtInputDevices& inputs, QObject* parent = nullptr);

    // ---- start-up ----
    // The window laid out for the picture, placed where it was and shown.
    void showWindow();
    // The picture surface in the pixel format the settings choose; false
    // (nothing shown) when it cannot be made.
    bool createDisplay();

    // ---- the pause rule around modal pieces ----
    // Runs a modal piece (dialog, file dialog, error box) with the emulation paused.
    template <class F> auto paused(F&& f) {
        struct Hold {
            WindowControl& w;
            ~Hold() { w.modalEnded(); }
        } hold{*this};
        modalStarted();
        return f();
    }
    void modalStarted();
    void modalEnded();

    // ---- full screen and window size ----
    // Full screen fills the screen the window is on, the picture at the
    // largest whole scale that fits (or the largest with its proportions,
    // with AspectScale); leaving it puts the window back exactly where and
    // as large as it was. Only the start shows the splash.
    void switchScreenMode(bool fullScreen);
    // The window sized for the picture at a scale (1-3), kept as WindowScale.
    void setWindowScale(int scale);
    // Whole scales, centred (false), or the largest size with the picture's
    // proportions (true); kept as AspectScale.
    void setAspectScale(bool aspect);
    // The size the window shows the picture at: the chosen one, or the
    // largest that fits the screen.
    int effectiveWindowScale() const;
    void placeWindow();
    // The window scale items follow the screen: the scales that do not fit
    // are greyed with a tooltip saying why, the one in force is checked.
    void followScreen();
    // What a window needs around the picture: the frame and the menu bar.
    static constexpr Size kFrameAllowance{16, 80};

    // ---- pop-ups ----
    // At a picture point (surface coordinates, globalPos its screen point),
    // or from the keyboard.
    void contextMenu(QPoint surfacePoint, QPoint globalPos, bool fromKeyboard);
    // F11 in full screen.
    void openFullPopup();
    // The pop-up last opened.
    QMenu* lastPopup() const { return lastPopup_; }

    // ---- closing ----
    // The main window was closed.
    bool closing() const { return closing_; }
    // Ends the program as the close box does, also while a dialog is open
    // (SIGTERM, SIGINT).
    void requestClose();
    // Called once when the window closes: main() ends the event loop.
    std::function<void()> closed;
    // Asked when the first of the menus opens (the items that follow the
    // host: the paste, the joysticks plugged in).
    std::function<void()> menusOpening;

  public Q_SLOTS:
    void windowActivated(bool active);
    void windowMinimised(bool minimised);
    // The window's outer top-left corner moved; a move by the user holds the
    // emulation until the window has stood still for a moment.
    void windowMoved(int outerX, int outerY, bool byUser = false);
    void windowClosing();
    void menuOpened(bool open);
    void mouseMoved();
    void screenChanged();
    // The title tick: the cursor hides after three still seconds in full screen.
    void secondTick();
    void showCursor();

  private:
    // The space a picture has on the window's screen.
    Size roomForPicture() const;
    PixelFormat surfaceFormat() const;
    void returnActivation();
    void openPopup(QMenu* menu, QPoint globalPos);
    void redrawWholePicture();

    MainWindow& window_;
    MachineController& controller_;
    Settings& settings_;
    UserInterface& ui_;
    QtInputDevices& inputs_;
    int modalDepth_ = 0;
    int openMenus_ = 0;
    QTimer* moveSettled_ = nullptr;
    bool closing_ = false;
    bool cursorShown_ = true;
    int cursorIdleSeconds_ = 0;
    QMenu* lastPopup_ = nullptr;
};

} // namespace kivrel::app
