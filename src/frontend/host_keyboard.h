// SPDX-License-Identifier: GPL-3.0-or-later
// The host keyboard as a front-end reads it: key-down and key-up events per
// physical key, fetched once per frame and handed to the machine.
//
// Keys are identified by machine key codes: set-1 scan codes, with 0x80
// added for extended keys (input/host_key_codes.h names them and translates
// X11/evdev key codes). The desktop program queues the events of its window
// and hands them over when the frame asks; the headless runner and the tests
// script them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "host/host_input.h"

namespace kivrel {

enum class KeyFetchResult {
    Ok,
    InputLost, // the device was taken away; acquiring it again may help
    Failed,
};

class HostKeyboard {
  public:
    // At most this many events are fetched per frame; later ones wait.
    static constexpr size_t kMaxEvents = 64;

    virtual ~HostKeyboard() = default;
    // Moves up to out.size() buffered events, oldest first, into out.
    virtual KeyFetchResult fetchKeyEvents(std::span<HostKeyEvent> out, size_t& count) = 0;
    virtual bool acquire() = 0;
    virtual void unacquire() = 0;
};

// Key events scheduled by frame, for the headless runner and the tests. The
// driver sets the frame about to run; a fetch delivers the events due by then.
class ScriptedHostKeyboard final : public HostKeyboard {
  public:
    void schedule(uint32_t frame, uint8_t key, bool down);
    // Holds key from frame for frames frames (at least one).
    void hold(uint8_t key, uint32_t frame, uint32_t frames);

    KeyFetchResult fetchKeyEvents(std::span<HostKeyEvent> out, size_t& count) override;
    bool acquire() override { return true; }
    void unacquire() override {}

    void setFrame(uint32_t frame) { frame_ = frame; }
    uint32_t frame() const { return frame_; }
    bool idle() const { return pending_.empty(); }
    // The next fetch reports this result instead of events (once).
    std::optional<KeyFetchResult> failNextFetch;

  private:
    struct Scheduled {
        uint32_t frame;
        uint32_t order;
        HostKeyEvent event;
    };
    std::vector<Scheduled> pending_;
    uint32_t frame_ = 0;
    uint32_t order_ = 0;
};

} // namespace kivrel
