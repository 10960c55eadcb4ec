// SPDX-License-Identifier: GPL-3.0-or-later
// Whether frames run: the program's run state, with the reasons the
// emulation is paused. A menu, a modal dialog, a window move, an inactive
// or minimised window, and the user's own pause, each hold the emulation; it runs again once every
// reason has gone. While a full-screen switch or the start-up is under way
// the state is "switching" and neither pauses nor resumes take effect.
#pragma once

#include <cstdint>

namespace kivrel::app {

enum class PauseReason : uint8_t {
    Menu = 1 << 0,
    Dialog = 1 << 1,
    Move = 1 << 2,
    Inactive = 1 << 3,
    Minimised = 1 << 4,
    // The user's pause (the Pause key, the menu): only the user ends it.
    User = 1 << 5,
};

class RunControl {
  public:
    static constexpr uint8_t kPaused = 0;
    static constexpr uint8_t kRunning = 1;
    static constexpr uint8_t kSwitching = 0x80;

    // 0 paused, 1 running, 0x80 switching.
    uint8_t runState() const {
        if (switching_) return kSwitching;
        return reasons_ == 0 ? kRunning : kPaused;
    }
    bool running() const { return runState() == kRunning; }
    bool paused(PauseReason reason) const { return (reasons_ & bit(reason)) != 0; }
    bool switching() const { return switching_; }

    // Both return whether the emulation changed between running and paused.
    bool pause(PauseReason reason) {
        const bool wasRunning = running();
        reasons_ |= bit(reason);
        return wasRunning && !running();
    }
    bool resume(PauseReason reason) {
        const bool wasRunning = running();
        reasons_ &= static_cast<uint8_t>(~bit(reason));
        return !wasRunning && running();
    }

    void beginSwitch() { switching_ = true; }
    // Returns whether the emulation runs afterwards.
    bool endSwitch() {
        switching_ = false;
        return running();
    }

  private:
    static uint8_t bit(PauseReason reason) { return static_cast<uint8_t>(reason); }

    uint8_t reasons_ = 0;
    bool switching_ = true; // until the start-up is complete
};

} // namespace kivrel::app
