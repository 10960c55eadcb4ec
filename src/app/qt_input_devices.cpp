// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/qt_input_devices.h"

#include <QCursor>
#include <QEvent>
#include <QMouseEvent>
#include <QWidget>

namespace kivrel::app {

QtInputDevices::QtInputDevices(QWidget* picture) : picture_(picture) {
    if (picture_) picture_->installEventFilter(this);
}

QtInputDevices::~QtInputDevices() {
    release();
}

// The settings sheet's version of the name; an empty name from SDL becomes the placeholder, while
// the HostInputDevices overload passes it through unchanged.
std::string QtInputDevices::joystickName(int joystick) {
    std::string name = joysticks_.name(joystick);
    return name.empty() ? std::string("不明なデバイス") : name;
}

// Not acquired gives no reading. Otherwise it drains the movement summed by eventFilter since the
// last call, so two readings never count the same movement.
bool QtInputDevices::readMouse(MouseReading& out) {
    if (!acquired_) return false;
    out.dx = dx_;
    out.dy = dy_;
    out.button1 = button1_;
    out.button2 = button2_;
    dx_ = dy_ = 0;
    return true;
}

void QtInputDevices::setMouseExclusive(bool exclusive) {
    exclusive_ = exclusive;
    updateCapture();
}

void QtInputDevices::acquire() {
    acquired_ = true;
    updateCapture();
}

void QtInputDevices::unacquire() {
    acquired_ = false;
    updateCapture();
}

// Capture is wanted only while acquired, exclusive and the picture is visible, so a change to any
// of these only needs this check again.
void QtInputDevices::updateCapture() {
    const bool wanted = acquired_ && exclusive_ && picture_ && picture_->isVisible();
    if (wanted && !captured_) capture();
    if (!wanted && captured_) release();
}

// Movement and buttons from before the capture are dropped, and recentre sets the starting point
// for the first delta.
void QtInputDevices::capture() {
    captured_ = true;
    dx_ = dy_ = 0;
    button1_ = button2_ = false;
    picture_->grabMouse(QCursor(Qt::BlankCursor));
    recentre();
}

void QtInputDevices::release() {
    if (!captured_) return;
    captured_ = false;
    last_.reset();
    // Buttons are cleared so that neither stays pressed for the machine after the mouse is given
    // back.
    button1_ = button2_ = false;
    if (picture_) picture_->releaseMouse();
}

QPoint QtInputDevices::centre() const {
    return picture_->mapToGlobal(picture_->rect().center());
}

void QtInputDevices::recentre() {
    const QPoint middle = centre();
    QCursor::setPos(middle);
    // Where the window system refuses to move the cursor, the next
    // movement counts from where it is.
    last_ = QCursor::pos() == middle ? middle : QCursor::pos();
}

bool QtInputDevices::eventFilter(QObject* watched, QEvent* event) {
    if (watched != picture_ || !captured_) return false;
    switch (event->type()) {
    case QEvent::MouseMove: {
        const QPoint at = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        // Without a starting point, the first movement only sets one. For example, a last point of
        // (500,300) and a move to (510,295) add 10 to dx and -5 to dy.
        if (last_) {
            dx_ += at.x() - last_->x();
            dy_ += at.y() - last_->y();
        }
        last_ = at;
        if (at != centre()) recentre();
        return true;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease: {
        const Qt::MouseButtons buttons = static_cast<QMouseEvent*>(event)->buttons();
        // buttons() is the state after the event, so a release clears its button.
        button1_ = buttons & Qt::LeftButton;
        button2_ = buttons & Qt::RightButton;
        return true;
    }
    // The mouse belongs to the machine: no pop-up menu, no wheel.
    case QEvent::ContextMenu:
    case QEvent::Wheel: return true;
    default: return false;
    }
}

} // namespace kivrel::app
