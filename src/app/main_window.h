// SPDX-License-Identifier: GPL-3.0-or-later
// The main window "Kivrel": the menu bar, the picture, and the window's
// events told through signals: keys, clicks and pop-ups on the picture,
// dropped files, activation, minimising, moves, the screen and closing.
// It knows nothing of the machine or the program; whoever runs it connects
// to its signals.
//
// Every key of the window is the program's: the window takes the keys
// before Qt's shortcut handling, so Alt and F10 never open the menu bar and
// the menu texts' mnemonics act only inside open menus. The window may be
// resized and maximised freely; the picture is centred in it. Files of the
// host's own file system may be dropped on it.
#pragma once

#include <QElapsedTimer>
#include <QMainWindow>
#include <QPoint>
#include <memory>
#include <string>
#include <vector>

namespace kivrel::app {

class ActionSet;
class PictureWidget;

class MainWindow : public QMainWindow {
    Q_OBJECT

  public:
    MainWindow();
    ~MainWindow() override;

    PictureWidget& picture() { return *picture_; }
    ActionSet& actions() { return *actions_; }
    // Full screen on the screen the window is on, without menu bar; or back
    // to the window with its menu bar, at exactly the place and size (or
    // the maximised state) it had before.
    void setFullScreenStyle(bool fullScreen);
    bool fullScreenStyle() const { return fullScreenStyle_; }
    // The window sized to show the picture at its window scale (a
    // maximised window is made normal first); nothing in full screen.
    void fitToPicture();
    // Moves the window, without counting it as a move by the user (the
    // window system reports it a little later).
    void moveQuietly(int x, int y);
    // Another start of the program asked for this window.
    void bringForward();

  Q_SIGNALS:
    // A key of the window went down or up (auto-repeats left out); machineKey
    // is its key position for the machine (0 for keys the machine lacks).
    void keyPressed(int qtKey, Qt::KeyboardModifiers modifiers, uint8_t machineKey);
    void keyReleased(int qtKey, Qt::KeyboardModifiers modifiers, uint8_t machineKey);
    // The picture was clicked with the left button (surface coordinates).
    void pictureClicked(QPoint surfacePoint);
    // A pop-up was asked for at a picture point (surface coordinates,
    // globalPos its screen point), or from the keyboard.
    void contextMenuRequested(QPoint surfacePoint, QPoint globalPos, bool fromKeyboard);
    void mouseMoved();
    // Local files were dropped at a picture point (surface coordinates).
    void filesDropped(const std::vector<std::string>& paths, QPoint surfacePoint);
    void activationChanged(bool active);
    void minimisedChanged(bool minimised);
    // The window's outer top-left corner moved (byUser: not by the program).
    void moved(int outerX, int outerY, bool byUser);
    // The window moved to another screen, or its screen went away.
    void screenChanged();
    // A menu of the window opened or closed.
    void menuOpened(bool open);
    void closing();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    bool handleKey(QKeyEvent* event);
    bool ownsEvent(QObject* watched) const;
    bool pictureEvent(QEvent* event);

    PictureWidget* picture_ = nullptr;
    QObject* pictureEvents_ = nullptr; // hands the picture's events to pictureEvent
    ActionSet* actions_ = nullptr;
    QElapsedTimer quietMove_; // running since the last move of our own
    bool screenWatched_ = false;
    bool fullScreenStyle_ = false;
    QByteArray windowGeometry_; // before full screen
    bool wasMaximised_ = false;
};

} // namespace kivrel::app
