// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontend/host_keyboard.h"

#include <algorithm>

namespace kivrel {

void ScriptedHostKeyboard::schedule(uint32_t frame, uint8_t key, bool down) {
    pending_.push_back({frame, order_++, {key, down}});
}

void ScriptedHostKeyboard::hold(uint8_t key, uint32_t frame, uint32_t frames) {
    schedule(frame, key, true);
    schedule(frame + std::max<uint32_t>(frames, 1), key, false);
}

KeyFetchResult ScriptedHostKeyboard::fetchKeyEvents(std::span<HostKeyEvent> out, size_t& count) {
    count = 0;
    if (failNextFetch) {
        KeyFetchResult result = *failNextFetch;
        failNextFetch.reset();
        return result;
    }
    std::stable_sort(pending_.begin(), pending_.end(), [](const Scheduled& a, const Scheduled& b) {
        return a.frame != b.frame ? a.frame < b.frame : a.order < b.order;
    });
    size_t taken = 0;
    while (taken < pending_.size() && count < out.size() && pending_[taken].frame <= frame_)
        out[count++] = pending_[taken++].event;
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(taken));
    return KeyFetchResult::Ok;
}

} // namespace kivrel
