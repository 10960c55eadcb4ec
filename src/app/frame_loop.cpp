// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/frame_loop.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#ifdef __linux__
#include <sys/timerfd.h>
#include <unistd.h>
#endif

namespace kivrel::app {

void FrameLateness::add(double lateMs) {
    // An early start (negative lateness) counts as 0. Buckets are 0.1 ms wide, so 2.37 ms lands in
    // bucket 23. Anything from 199.9 ms up lands in the last bucket, while maxMs_ keeps the
    // unclamped value.
    const double late = std::max(lateMs, 0.0);
    const int bucket = std::min(static_cast<int>(late * 10), kBuckets - 1);
    ++buckets_[static_cast<size_t>(bucket)];
    ++frames_;
    maxMs_ = std::max(maxMs_, late);
}

double FrameLateness::percentileMs(double share) const {
    if (frames_ == 0) return 0;
    // The number of frames that must be covered. For example, 100 frames at share 0.99 needs 99.
    const auto wanted = static_cast<uint64_t>(std::ceil(share * static_cast<double>(frames_)));
    uint64_t seen = 0;
    for (int i = 0; i < kBuckets; ++i) {
        seen += buckets_[static_cast<size_t>(i)];
        // Returns the upper edge of the bucket that reaches the wanted count. For example, with 98
        // frames in bucket 0 and 2 in bucket 23, p99 is 2.4. The seen > 0 test makes share 0
        // return the first non-empty bucket, not an empty one.
        if (seen >= wanted && seen > 0) return (i + 1) / 10.0;
    }
    // Reached only when wanted exceeds the frame count (share above 1), because the buckets sum to
    // frames_.
    return kBuckets / 10.0;
}

std::string FrameLateness::report() const {
    char text[160];
    // snprintf truncates the text should it ever exceed the 160-byte buffer.
    std::snprintf(text, sizeof text,
                  "paced_frames %llu\nlate_p50_ms %.1f\nlate_p99_ms %.1f\nlate_max_ms %.2f\n",
                  static_cast<unsigned long long>(frames_), percentileMs(0.5), percentileMs(0.99),
                  maxMs_);
    return text;
}

FrameLoop::FrameLoop(FrameTarget& target, QObject* parent) : QObject(parent), target_(target) {
    clock_.start();
    // Both timers are single-shot and rearmed explicitly by schedule and scheduleSecond.
    // PreciseTimer asks Qt for millisecond accuracy.
    frameTimer_.setSingleShot(true);
    frameTimer_.setTimerType(Qt::PreciseTimer);
    connect(&frameTimer_, &QTimer::timeout, this, &FrameLoop::frameTimerFired);
    secondTimer_.setSingleShot(true);
    secondTimer_.setTimerType(Qt::PreciseTimer);
    connect(&secondTimer_, &QTimer::timeout, this, &FrameLoop::secondTimerFired);
#ifdef __linux__
    // A non-blocking descriptor, so the reads that drain it never stall. If creation fails,
    // precise_ stays null and schedule uses the Qt timer alone.
    preciseFd_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (preciseFd_ >= 0) {
        precise_ = std::make_unique<QSocketNotifier>(preciseFd_, QSocketNotifier::Read);
        connect(precise_.get(), &QSocketNotifier::activated, this, &FrameLoop::preciseTimerFired);
    }
#endif
}

FrameLoop::~FrameLoop() {
    // The notifier goes before the descriptor is closed, so it never watches a closed descriptor.
    precise_.reset();
#ifdef __linux__
    if (preciseFd_ >= 0) ::close(preciseFd_);
#endif
}

bool FrameLoop::waiting() const {
    return frameTimer_.isActive() || preciseArmed_;
}

bool FrameLoop::armPrecise(double waitMs) {
#ifdef __linux__
    // A relative, one-shot expiry: flags 0 and a zero interval. For example, 2.5 ms gives tv_sec 0
    // and tv_nsec 2,500,000.
    const auto ns = std::max(static_cast<long long>(waitMs * 1e6), 1LL); // 0 would disarm
    itimerspec due{};
    due.it_value.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
    due.it_value.tv_nsec = static_cast<long>(ns % 1'000'000'000);
    // The flag is only ever set in this Linux branch, so elsewhere the function returns false.
    preciseArmed_ = timerfd_settime(preciseFd_, 0, &due, nullptr) == 0;
#else
    (void)waitMs;
#endif
    return preciseArmed_;
}

void FrameLoop::disarmPrecise() {
    if (!preciseArmed_) return;
    preciseArmed_ = false;
#ifdef __linux__
    const itimerspec off{};
    // Besides stopping the timer, any expiration that already happened is read away, so the
    // notifier does not report it later.
    timerfd_settime(preciseFd_, 0, &off, nullptr);
    uint64_t expirations = 0;
    [[maybe_unused]] const ssize_t got = ::read(preciseFd_, &expirations, sizeof expirations);
#endif
}

void FrameLoop::preciseTimerFired() {
#ifdef __linux__
    uint64_t expirations = 0;
    // The expiration count must be read, or the descriptor stays readable and the notifier keeps
    // firing.
    [[maybe_unused]] const ssize_t got = ::read(preciseFd_, &expirations, sizeof expirations);
#endif
    if (!preciseArmed_) return; // disarmed after it had fired
    preciseArmed_ = false;
    // From here the precise wake-up takes the same path as the Qt timer.
    frameTimerFired();
}

double FrameLoop::nowMs() const {
    return static_cast<double>(clock_.nsecsElapsed()) / 1e6;
}

void FrameLoop::start() {
    started_ = true;
    const double now = nowMs();
    // The first frame is due at once.
    lastStart_ = now - 1000;
    // The pacer starts from that same past moment, so its first wait is zero.
    pacer_.start(lastStart_);
    // The first tick comes a second after start.
    secondStamp_ = now;
    scheduleSecond();
    schedule();
}

void FrameLoop::stop() {
    started_ = false;
    frameTimer_.stop();
    disarmPrecise();
    secondTimer_.stop();
}

void FrameLoop::wake() {
    // An already pending wait is left alone rather than restarted.
    if (started_ && !waiting()) schedule();
}

void FrameLoop::schedule() {
    // Both wake-ups are cancelled first, so at most one is ever pending.
    frameTimer_.stop();
    disarmPrecise();
    // When frames may not run, nothing is armed; wake rearms the loop later.
    if (!started_ || !target_.frameMayRun()) return;
    waited_ = false;
    if (target_.noWait()) {
        // A zero timer fires once the pending window events are handled.
        frameTimer_.start(0);
        return;
    }
    const double wait = pacer_.waitMs(nowMs(), target_.frameMilliseconds());
    waited_ = wait > 0;
    if (precise_ && wait > 0 && armPrecise(wait)) return;
    // The Qt timer wakes kFinalWaitMs early, truncated to whole milliseconds. For example, 12.4 ms
    // left gives a 9 ms timer, and 3 ms or less gives 0.
    frameTimer_.start(wait > kFinalWaitMs ? static_cast<int>(wait - kFinalWaitMs) : 0);
}

void FrameLoop::frameTimerFired() {
    if (!started_ || !target_.frameMayRun()) return;
    double now = nowMs();
    if (!target_.noWait()) {
        const uint16_t length = target_.frameMilliseconds();
        const double wait = pacer_.waitMs(now, length);
        // The timer counts whole milliseconds: it leaves up to one more
        // than the final wait, which the sleep covers too (asking the
        // timer again for less than a millisecond would turn the event
        // loop over and over until the final wait is reached).
        if (wait > kFinalWaitMs + 1) {
            schedule(); // woken early: wait on
            return;
        }
        // Continuing the example, the timer fires with about 3.4 ms left, which is within
        // kFinalWaitMs + 1, so the thread sleeps the rest.
        if (wait > 0) {
            std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(wait));
            now = nowMs();
        }
        // Frames that did not have to wait (after a pause, or behind a slow
        // frame) say nothing about the timer's precision.
        if (waited_) lateness_.add(now - (lastStart_ + length));
    }
    pacer_.frameStarted(now);
    lastStart_ = now;
    target_.runFrame();
    // A due tick is delivered here, right after the frame. secondTimerFired then restarts the
    // second timer from the new stamp.
    if (nowMs() - secondStamp_ >= 1000) secondTimerFired();
    schedule();
}

void FrameLoop::scheduleSecond() {
    const double left = secondStamp_ + 1000 - nowMs();
    // Rounded up so the tick never comes before the full second. For example, 999.2 ms left gives
    // 1000.
    secondTimer_.start(left > 0 ? static_cast<int>(std::ceil(left)) : 0);
}

void FrameLoop::secondTimerFired() {
    if (!started_) return;
    const double now = nowMs();
    const double elapsed = now - secondStamp_;
    // A timer that fires before a full second has passed (the tick was already taken after a
    // frame) only reschedules.
    if (elapsed >= 1000) {
        // The elapsed time is truncated to whole milliseconds and kept to 16 bits. For example,
        // 1003.7 ms is passed as 1003.
        if (!target_.secondElapsed(static_cast<uint32_t>(elapsed) & 0xFFFF)) {
            // Held back: ask again a little later.
            secondTimer_.start(kHeldTickRetryMs);
            return;
        }
        // The next second counts from this tick, not from the previous stamp plus 1000.
        secondStamp_ = now;
    }
    scheduleSecond();
}

} // namespace kivrel::app
