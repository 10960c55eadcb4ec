// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QKeyEvent>
#include <QLayout>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QScreen>
#include <QUrl>
#include <QWindow>

#include <functional>

#include "app/actions.h"
#include "app/dialogs/app_icons.h"
#include "app/picture_widget.h"
#include "app/qt_host_keyboard.h"

namespace kivrel::app {

namespace {

// Hands the picture's own mouse events to the window.
class PictureEvents final : public QObject {
  public:
    PictureEvents(QObject* parent, std::function<bool(QEvent*)> handler)
        : QObject(parent), handler_(std::move(handler)) {}

  protected:
    bool eventFilter(QObject*, QEvent* event) override { return handler_(event); }

  private:
    std::function<bool(QEvent*)> handler_;
};

} // namespace

MainWindow::MainWindow() {
    setWindowTitle(QStringLiteral("Kivrel"));
    setWindowIcon(programIcon());
    // Any size: the picture is centred in whatever the window gives it.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setAcceptDrops(true);

    actions_ = new ActionSet(this);
    actions_->populateMenuBar(menuBar());
    // The menus hold the emulation while they are open.
    for (QMenu* menu : actions_->allMenus()) {
        connect(menu, &QMenu::aboutToShow, this, [this] { Q_EMIT menuOpened(true); });
        connect(menu, &QMenu::aboutToHide, this, [this] { Q_EMIT menuOpened(false); });
    }

    picture_ = new PictureWidget(this);
    pictureEvents_ =
        new PictureEvents(picture_, [this](QEvent* event) { return pictureEvent(event); });
    picture_->installEventFilter(pictureEvents_);
    picture_->sizeChanged = [this] { fitToPicture(); };
    setCentralWidget(picture_);
    picture_->setFocus();
    qApp->installEventFilter(this);
}

MainWindow::~MainWindow() {
    qApp->removeEventFilter(this);
    // The window is no MainWindow any more while QWidget's destructor hides
    // the picture: its events must not reach pictureEvent then.
    picture_->removeEventFilter(pictureEvents_);
}

bool MainWindow::pictureEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        Q_EMIT mouseMoved();
        if (mouse->button() == Qt::LeftButton)
            Q_EMIT pictureClicked(picture_->toSurface(mouse->position().toPoint()));
        return false;
    }
    case QEvent::MouseMove: Q_EMIT mouseMoved(); return false;
    case QEvent::ContextMenu: {
        auto* menu = static_cast<QContextMenuEvent*>(event);
        const bool keyboard = menu->reason() == QContextMenuEvent::Keyboard;
        const QPoint at = keyboard ? QPoint(5, 5) : menu->pos();
        Q_EMIT contextMenuRequested(picture_->toSurface(at), picture_->mapToGlobal(at), keyboard);
        return true;
    }
    default: return false;
    }
}

void MainWindow::fitToPicture() {
    if (isFullScreen() || fullScreenStyle_) return;
    if (isMaximized()) showNormal();
    // The picture at the window scale, with the menu bar above it.
    layout()->activate();
    resize(sizeHint());
}

void MainWindow::moveQuietly(int x, int y) {
    quietMove_.start();
    move(x, y);
}

void MainWindow::setFullScreenStyle(bool fullScreen) {
    if (fullScreen == fullScreenStyle_) return;
    fullScreenStyle_ = fullScreen;
    if (fullScreen) {
        // Where the window stood, to come back to exactly.
        windowGeometry_ = saveGeometry();
        wasMaximised_ = isMaximized();
        menuBar()->hide();
        picture_->setFullScreen(true);
        // The screen the window is on.
        if (QWindow* handle = windowHandle()) handle->setScreen(screen());
        showFullScreen();
    } else {
        picture_->setFullScreen(false);
        menuBar()->show();
        quietMove_.start();
        if (wasMaximised_) {
            showMaximized();
        } else {
            showNormal();
            restoreGeometry(windowGeometry_);
        }
    }
    picture_->setFocus();
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (screenWatched_ || !windowHandle()) return;
    screenWatched_ = true;
    // The window moved to another screen, or its screen went away: full
    // screen follows onto the new one, a window is placed on it again.
    connect(windowHandle(), &QWindow::screenChanged, this, [this] { Q_EMIT screenChanged(); });
}

void MainWindow::bringForward() {
    if (isMinimized()) showNormal();
    show();
    raise();
    activateWindow();
}

bool MainWindow::ownsEvent(QObject* watched) const {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != this) return false;
    // Open menus and dialogs take their own keys.
    return !QApplication::activePopupWidget() && !QApplication::activeModalWidget();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Claimed here so that no shortcut (menu mnemonics included) fires.
        if (!ownsEvent(watched)) return false;
        event->accept();
        return true;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        if (!ownsEvent(watched)) return false;
        return handleKey(static_cast<QKeyEvent*>(event));
    default: return false;
    }
}

bool MainWindow::handleKey(QKeyEvent* event) {
    if (event->isAutoRepeat()) return true;
    const uint8_t key = QtHostKeyboard::machineKey(*event);
    if (event->type() == QEvent::KeyPress)
        Q_EMIT keyPressed(event->key(), event->modifiers(), key);
    else
        Q_EMIT keyReleased(event->key(), event->modifiers(), key);
    return true;
}

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange) Q_EMIT activationChanged(isActiveWindow());
    if (event->type() == QEvent::WindowStateChange) Q_EMIT minimisedChanged(isMinimized());
}

void MainWindow::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    if (isFullScreen()) return;
    constexpr qint64 kOwnMoveMilliseconds = 500;
    const bool byUser =
        isVisible() && (!quietMove_.isValid() || quietMove_.elapsed() > kOwnMoveMilliseconds);
    const QPoint outer = frameGeometry().topLeft();
    Q_EMIT moved(outer.x(), outer.y(), byUser);
}

namespace {
// The dropped files, or none when the first is not a local file.
std::vector<std::string> droppedFiles(const QMimeData* data) {
    std::vector<std::string> paths;
    if (!data || !data->hasUrls()) return paths;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile()) break;
        paths.push_back(QFile::encodeName(url.toLocalFile()).toStdString());
    }
    return paths;
}
} // namespace

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (!droppedFiles(event->mimeData()).empty()) event->acceptProposedAction();
}

void MainWindow::dragMoveEvent(QDragMoveEvent* event) {
    if (!droppedFiles(event->mimeData()).empty()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
    const std::vector<std::string> paths = droppedFiles(event->mimeData());
    if (paths.empty()) return;
    event->acceptProposedAction();
    const QPoint at = picture_->mapFrom(this, event->position().toPoint());
    Q_EMIT filesDropped(paths, picture_->toSurface(at));
}

void MainWindow::closeEvent(QCloseEvent* event) {
    Q_EMIT closing();
    event->accept();
}

} // namespace kivrel::app
