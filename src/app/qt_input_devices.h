// SPDX-License-Identifier: GPL-3.0-or-later
// The host joysticks and mouse of the desktop program: the joysticks through
// SDL (plugged in and out while the program runs), the mouse through the
// picture widget.
//
// While a mouse mode is on (the machine's mouse, or the mouse used as a
// joystick) and the emulation runs, the mouse is captured: the picture
// takes every mouse event, the cursor is hidden and held in the middle of
// the picture, and each movement away from there counts as relative
// movement; the left and right buttons are the mouse's two buttons. A menu,
// a dialog or another active window pauses the emulation and gives the
// mouse back; F12 (or the mouse item chosen again) ends the mouse mode.
// Where the window system does not let a program move the cursor, the
// movement between successive cursor positions is used instead.
#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <optional>

#include "frontend/host_input_devices.h"
#include "frontend/joystick_names.h"
#include "sdl/sdl_joysticks.h"

class QWidget;

namespace kivrel::app {

class QtInputDevices final : public QObject, public HostInputDevices, public JoystickNames {
  public:
    // picture: the widget whose mouse is captured.
    explicit QtInputDevices(QWidget* picture);
    ~QtInputDevices() override;

    // ---- HostInputDevices ----
    void updateDevices() override { joysticks_.update(); }
    bool joystickPresent(int joystick) const override { return joysticks_.present(joystick); }
    int joystickButtonCount(int joystick) const override {
        return joysticks_.buttonCount(joystick);
    }
    std::string joystickName(int joystick) const override { return joysticks_.name(joystick); }
    std::string joystickButtonName(int joystick, int button) const override {
        return joysticks_.buttonName(joystick, button);
    }
    JoystickPoll pollJoystick(int joystick, JoystickReading& out) override {
        return joysticks_.read(joystick, out);
    }
    bool readMouse(MouseReading& out) override;
    void setMouseExclusive(bool exclusive) override;
    void acquire() override;
    void unacquire() override;

    // ---- JoystickNames (the settings sheet) ----
    bool joystickAttached(int joystick) override { return joysticks_.present(joystick); }
    // The product name, "不明なデバイス" when SDL has none.
    std::string joystickName(int joystick) override;
    int buttonCount(int joystick) override { return joysticks_.buttonCount(joystick); }
    std::string buttonName(int joystick, int button) override {
        return joysticks_.buttonName(joystick, button);
    }

    SdlJoysticks& joysticks() { return joysticks_; }
    bool acquired() const { return acquired_; }
    bool mouseCaptured() const { return captured_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void updateCapture();
    void capture();
    void release();
    QPoint centre() const;
    void recentre();

    SdlJoysticks joysticks_;
    QPointer<QWidget> picture_;
    bool acquired_ = false;
    bool exclusive_ = false;
    bool captured_ = false;
    // Where the cursor was last seen (global), and the movement since the
    // last reading.
    std::optional<QPoint> last_;
    int32_t dx_ = 0;
    int32_t dy_ = 0;
    bool button1_ = false;
    bool button2_ = false;
};

} // namespace kivrel::app
