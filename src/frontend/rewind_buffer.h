// SPDX-License-Identifier: GPL-3.0-or-later
// Rewind: the machine's state after every frame, kept so that play can go
// back frame by frame. Each state is stored as its difference from the
// state recorded after it: the XOR of the two (zero wherever the frame
// changed nothing, which is nearly all of the 104,898 bytes) with its runs
// of zeros counted instead of stored. Going back from a state is then the
// XOR with the newest difference, so only the state shown now and the
// differences are kept. A byte budget bounds the whole: the oldest
// differences go first.
//
// Encoding of a difference: pairs of LEB128 numbers, a run of zeros and a
// run of literal bytes that follow the pair, to the state's end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <vector>

namespace kivrel {

class RewindBuffer {
  public:
    // The default budget holds well over 30 seconds of ordinary play.
    static constexpr size_t kDefaultBudget = 64u << 20;

    explicit RewindBuffer(size_t byteBudget = kDefaultBudget) : budget_(byteBudget) {}

    // The state after a frame. A state of another size than the last one
    // starts the history afresh.
    void record(std::span<const uint8_t> state);
    // Goes back one recorded frame: state becomes the state before the one
    // recorded last, which becomes the newest. False when there is none.
    bool stepBack(std::vector<uint8_t>& state);
    // Forgets everything (a state was loaded, the machine was reset).
    void clear();

    // Frames that can be gone back.
    size_t frames() const { return differences_.size(); }
    // Bytes held: the differences and the newest state.
    size_t bytes() const { return differenceBytes_ + newest_.size(); }
    size_t budget() const { return budget_; }

    // The encoding of a XOR difference into out (emptied first), and its
    // reverse: applies encoded to state in place (false when the encoding
    // does not fit the state).
    static void encode(std::span<const uint8_t> previous, std::span<const uint8_t> next,
                       std::vector<uint8_t>& out);
    static bool apply(std::span<const uint8_t> encoded, std::span<uint8_t> state);

  private:
    size_t budget_;
    std::vector<uint8_t> newest_;
    // Oldest first; back() turns the newest state into the one before it.
    std::deque<std::vector<uint8_t>> differences_;
    size_t differenceBytes_ = 0;
    // Where a difference is encoded before it is kept at its own size.
    std::vector<uint8_t> encoded_;
};

} // namespace kivrel
