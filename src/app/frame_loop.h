// SPDX-License-Identifier: GPL-3.0-or-later
// The main loop's timing on Qt's event loop: frames paced 16, 17, 17 ms from
// the start of the previous frame on a monotonic clock, or back to back with
// NoWait, and a tick once a second for the title.
//
// Between frames the loop waits instead of polling. Where the system has
// timer file descriptors (Linux) one of them wakes the event loop when the
// frame is due, to the microsecond, once a frame. Elsewhere (or should the
// descriptor refuse) Qt's timer, which counts whole milliseconds, wakes it
// shortly before and a short sleep covers the rest. Either way a paced
// machine costs a fraction of a core. Window events are handled
// between any two frames, also with NoWait. A frame that starts late (the
// host was busy) is not made up: the next one is due after it.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "frontend/main_loop_logic.h"

namespace kivrel::app {

// What the loop drives.
class FrameTarget {
  public:
    virtual ~FrameTarget() = default;
    virtual bool frameMayRun() = 0;
    virtual bool noWait() = 0;
    // The length of the frame last started (16 or 17 ms).
    virtual uint16_t frameMilliseconds() = 0;
    virtual void runFrame() = 0;
    // At least 1000 ms passed since the last call; false holds the tick
    // back (a modal dialog is open) until it is taken.
    virtual bool secondElapsed(uint32_t milliseconds) = 0;
};

// How late paced frames started against their due time, in 0.1 ms steps.
class FrameLateness {
  public:
    static constexpr int kBuckets = 2000; // up to 200 ms; later ones count in the last

    void add(double lateMs);
    uint64_t frames() const { return frames_; }
    // The lateness below which the given share (0-1) of frames started.
    double percentileMs(double share) const;
    double maxMs() const { return maxMs_; }
    std::string report() const;

  private:
    std::array<uint64_t, kBuckets> buckets_{};
    uint64_t frames_ = 0;
    double maxMs_ = 0;
};

class FrameLoop : public QObject {
  public:
    // The timer wakes the loop this long before the frame is due; a sleep
    // covers the rest precisely.
    static constexpr double kFinalWaitMs = 3.0;
    static constexpr int kHeldTickRetryMs = 250;

    explicit FrameLoop(FrameTarget& target, QObject* parent = nullptr);
    ~FrameLoop() override;

    // The first frame is due at once; the first tick a second from now.
    void start();
    void stop();
    // Frames may run again (a pause ended, the speed changed): schedules the next.
    void wake();

    double nowMs() const;
    const FrameLateness& lateness() const { return lateness_; }

  private:
    void schedule();
    bool waiting() const;
    bool armPrecise(double waitMs); // false: the descriptor refused
    void disarmPrecise();
    void preciseTimerFired();
    void frameTimerFired();
    void secondTimerFired();
    void scheduleSecond();

    FrameTarget& target_;
    QElapsedTimer clock_;
    FramePacer pacer_;
    QTimer frameTimer_;
    int preciseFd_ = -1;
    std::unique_ptr<QSocketNotifier> precise_;
    bool preciseArmed_ = false;
    QTimer secondTimer_;
    double lastStart_ = 0; // when the last frame started
    double secondStamp_ = 0;
    bool started_ = false;
    bool waited_ = false; // the frame being scheduled had to wait for its time
    FrameLateness lateness_;
};

} // namespace kivrel::app
