// SPDX-License-Identifier: GPL-3.0-or-later
// Romaji to kana conversion for typing with the kana lock and romaji input
// on. Letters are collected (up to three); once they spell an entry of the
// romaji table, the entry's kana codes are handed to the keyboard controller
// one at a time. An entry whose output ends in the continue mark (a doubled
// consonant, or N before a consonant) gives its first kana and keeps its
// second letter as the start of the next syllable.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace kivrel {

struct RomajiEntry {
    std::array<uint8_t, 4> key;    // 1-3 upper-case letters, zero padded
    std::array<uint8_t, 4> output; // 1-3 kana codes, then 0 (end) or 1 (continue)
};

namespace romaji {
constexpr uint8_t kEnd = 0;
constexpr uint8_t kContinue = 1;
constexpr size_t kTableSize = 252;
} // namespace romaji

// The romaji table, sorted by key.
std::span<const RomajiEntry> romajiTable();
// Halving search for a key of three zero-padded letters; null when absent.
const RomajiEntry* findRomaji(const std::array<uint8_t, 3>& key);

class RomajiConverter {
  public:
    enum class Step {
        NoCode,      // the letter was taken in; no code is produced yet
        Code,        // a syllable is complete: its first code is in `code`
        PassThrough, // not a letter: the code goes on unchanged
    };

    // Runs for each code the keyboard emits while romaji input is on.
    Step step(uint8_t code, uint8_t& firstCode);
    // A kana sequence is waiting to be read, one code per status/data read.
    bool pending() const { return pending_; }
    uint8_t current() const { return entry_->output[position_]; }
    // The machine has read the current code: move to the next one.
    void advance();
    void clear();

    // The letters collected so far (for tests and the debugger).
    std::span<const uint8_t> letters() const { return {letters_.data(), length_}; }

  private:
    std::array<uint8_t, 3> letters_{};
    uint8_t length_ = 0;
    const RomajiEntry* entry_ = nullptr;
    uint8_t position_ = 0;
    bool pending_ = false;
};

} // namespace kivrel
