// SPDX-License-Identifier: GPL-3.0-or-later
// The host keyboard of the desktop program: the main window hands over the
// key presses and releases of its physical keys as they arrive; the frame
// asks for them once per frame (HostKeyboard).
//
// Physical keys come from the native scan code of Qt's key events, which
// on X11 and Wayland is the X11 key code (the evdev code plus 8), so the
// machine sees key positions whatever layout the host keyboard has. Keys
// without a native code (other platforms) are taken from Qt's key value.
//
// The host's lock-key toggles cannot be read or set portably: the main
// window toggles the emulated locks on each press of the host lock keys.
#pragma once

#include <QKeyEvent>
#include <deque>

#include "frontend/host_keyboard.h"

namespace kivrel::app {

class QtHostKeyboard final : public HostKeyboard {
  public:
    // Keys held longer than the host's queue allows are dropped oldest first.
    static constexpr size_t kQueueLimit = 256;

    // The machine key code of a key event; 0 for keys the machine lacks.
    static uint8_t machineKey(const QKeyEvent& event);
    static uint8_t machineKeyFromQtKey(int key, Qt::KeyboardModifiers modifiers);

    // The window saw a key go down or up (auto-repeats are left out: the
    // machine's keyboard repeats by itself). Ignored while not acquired.
    void keyEvent(uint8_t key, bool down);

    KeyFetchResult fetchKeyEvents(std::span<HostKeyEvent> out, size_t& count) override;
    bool acquire() override;
    void unacquire() override;

    bool acquired() const { return acquired_; }
    size_t pending() const { return queue_.size(); }

  private:
    std::deque<HostKeyEvent> queue_;
    bool acquired_ = false;
};

} // namespace kivrel::app
