// The main window "Kivrel": the menu bar, the picture, and the window's
// events handed to the program: keys, clicks and pop-ups on the picture,
// activation, minimising, moves and closing.
//
// Every key of the window goes to the emulation: the window takes the keys
// before Qt's shortcut handling, so Alt and F10 never open the menu bar and
// the menu texts' mnemonics act only inside open menus. The window is not
// resizable; its size follows the picture. Files of the host's own file
// system may be dropped on it.
#pragma once

#include <QElapsedTimer>
#include <QMainWindow>
#include <QTimer>
#include <memory>

namespace kivrel::app {

class MenuSet;
class PictureWidget;
class Program;

class MainWindow : public QMainWindow {
  public:
    explicit MainWindow(Program& program);
    ~MainWindow() override;

    PictureWidget& picture() { return *picture_; }
    MenuSet& menus() { return *menus_; }

    // Full screen on the screen the window is on, without menu bar; or back
    // to the window with its menu bar.
    void setFullScreenStyle(bool fullScreen);
    // The window sized to the picture (window mode).
    void fitToPicture();
    // Moves the window, without counting it as a move by the user (the
    // window system reports it a little later).
    void moveQuietly(int x, int y);
    // Another start of the program asked for this window.
    void bringForward();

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

    Program& program_;
    PictureWidget* picture_ = nullptr;
    MenuSet* menus_ = nullptr;
    QElapsedTimer quietMove_; // running since the last move of our own
    bool screenWatched_ = false;
};

} // namespace kivrel::app
