// SPDX-License-Identifier: GPL-3.0-or-later
// The host-independent parts of the program's main loop: frame pacing
// against a monotonic clock and the once-a-second title text.
#pragma once

#include <cstdint>
#include <string>

namespace kivrel {

// Frames are due 16, 17, 17 ms (the length of the frame last started) after
// the previous frame's start. Time lost while the host was busy is not made
// up: a late frame simply starts late and the next one is due after it.
class FramePacer {
  public:
    // Starts counting from now (milliseconds of a monotonic clock).
    void start(double nowMs) { frameStamp_ = nowMs; }
    // Whole milliseconds since the last frame started, truncated.
    uint32_t elapsed(double nowMs) const {
        double d = nowMs - frameStamp_;
        return d <= 0 ? 0u : static_cast<uint32_t>(d);
    }
    bool due(double nowMs, uint16_t frameMilliseconds) const {
        return elapsed(nowMs) >= frameMilliseconds;
    }
    // Records the start of a frame.
    void frameStarted(double nowMs) { frameStamp_ = nowMs; }
    // Milliseconds to wait before the frame is due (0 when it is due).
    double waitMs(double nowMs, uint16_t frameMilliseconds) const {
        double left = frameStamp_ + frameMilliseconds - nowMs;
        return left > 0 ? left : 0;
    }

  private:
    double frameStamp_ = 0;
};

// The processor clock shown in the title: cycles / milliseconds in kHz,
// rounded up when the remainder exceeds half the milliseconds.
uint32_t measuredKilohertz(uint32_t cycles, uint32_t milliseconds);

// "Kivrel v0.17", then " - %3d fps" with DispFrame and
// " / %2d.%.03d MHz [%04X]" with DispClock.
std::string titleText(bool dispFrame, bool dispClock, uint16_t presentedFrames, uint32_t kilohertz,
                      uint16_t pc);

} // namespace kivrel
