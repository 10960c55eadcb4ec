// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontend/rewind_buffer.h"

#include <algorithm>
#include <cstring>

namespace kivrel {

namespace {

void putNumber(std::vector<uint8_t>& out, size_t value) {
    while (value >= 0x80) {
        out.push_back(static_cast<uint8_t>(value | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<uint8_t>(value));
}

bool getNumber(std::span<const uint8_t> in, size_t& at, size_t& value) {
    value = 0;
    for (int shift = 0; shift < 64; shift += 7) {
        if (at >= in.size()) return false;
        const uint8_t byte = in[at++];
        value |= static_cast<size_t>(byte & 0x7F) << shift;
        if (!(byte & 0x80)) return true;
    }
    return false;
}

} // namespace

void RewindBuffer::encode(std::span<const uint8_t> previous, std::span<const uint8_t> next,
                          std::vector<uint8_t>& out) {
    out.clear();
    const size_t size = std::min(previous.size(), next.size());
    size_t at = 0;
    while (at < size) {
        const size_t zerosFrom = at;
        // Most of the state stays the same from frame to frame: unchanged
        // bytes are skipped 32 at a time (a comparison the compiler makes
        // with vector instructions), then eight at a time.
        while (size - at >= 32 && std::memcmp(previous.data() + at, next.data() + at, 32) == 0)
            at += 32;
        while (size - at >= 8) {
            uint64_t before = 0, after = 0;
            std::memcpy(&before, previous.data() + at, 8);
            std::memcpy(&after, next.data() + at, 8);
            if (before != after) break;
            at += 8;
        }
        while (at < size && previous[at] == next[at])
            ++at;
        const size_t literalsFrom = at;
        // A literal run ends at the first stretch of unchanged bytes long
        // enough to be worth a pair of its own.
        while (at < size) {
            if (previous[at] == next[at]) {
                size_t same = at;
                while (same < size && same - at < 4 && previous[same] == next[same])
                    ++same;
                if (same - at >= 4 || same == size) break;
                at = same;
            } else {
                ++at;
            }
        }
        putNumber(out, literalsFrom - zerosFrom);
        putNumber(out, at - literalsFrom);
        for (size_t i = literalsFrom; i < at; ++i)
            out.push_back(static_cast<uint8_t>(previous[i] ^ next[i]));
    }
}

bool RewindBuffer::apply(std::span<const uint8_t> encoded, std::span<uint8_t> state) {
    size_t in = 0;
    size_t at = 0;
    while (in < encoded.size()) {
        size_t zeros = 0, literals = 0;
        if (!getNumber(encoded, in, zeros) || !getNumber(encoded, in, literals)) return false;
        if (zeros > state.size() - at || literals > state.size() - at - zeros ||
            literals > encoded.size() - in)
            return false;
        at += zeros;
        for (size_t i = 0; i < literals; ++i)
            state[at++] ^= encoded[in++];
    }
    return true;
}

void RewindBuffer::record(std::span<const uint8_t> state) {
    if (newest_.size() != state.size()) {
        clear();
        newest_.assign(state.begin(), state.end());
        return;
    }
    encode(newest_, state, encoded_);
    differenceBytes_ += encoded_.size();
    // The newest state follows by the changed bytes alone.
    if (!apply(encoded_, newest_)) std::copy(state.begin(), state.end(), newest_.begin());
    differences_.emplace_back(encoded_.begin(), encoded_.end());
    while (!differences_.empty() && bytes() > budget_) {
        differenceBytes_ -= differences_.front().size();
        differences_.pop_front();
    }
}

bool RewindBuffer::stepBack(std::vector<uint8_t>& state) {
    if (differences_.empty()) return false;
    if (!apply(differences_.back(), newest_)) {
        clear();
        return false;
    }
    differenceBytes_ -= differences_.back().size();
    differences_.pop_back();
    state = newest_;
    return true;
}

void RewindBuffer::clear() {
    newest_.clear();
    differences_.clear();
    differenceBytes_ = 0;
}

} // namespace kivrel
