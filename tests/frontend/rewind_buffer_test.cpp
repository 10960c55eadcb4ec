// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontend/rewind_buffer.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace kivrel {
namespace {

// States that change as a frame changes one: a few scattered bytes, a run,
// sometimes nothing, sometimes the last byte.
std::vector<std::vector<uint8_t>> playedStates(int count, size_t size) {
    std::mt19937 random(7);
    std::vector<std::vector<uint8_t>> states;
    std::vector<uint8_t> state(size);
    for (auto& byte : state)
        byte = static_cast<uint8_t>(random());
    for (int frame = 0; frame < count; ++frame) {
        const int kind = frame % 4;
        if (kind == 0) {
            for (int n = 0; n < 5; ++n)
                state[random() % size] ^= static_cast<uint8_t>(1 + random() % 255);
        } else if (kind == 1) {
            const size_t at = random() % (size - 300);
            for (size_t i = at; i < at + 300; ++i)
                state[i] = static_cast<uint8_t>(random());
        } else if (kind == 3) {
            state.back() ^= 0x80;
            state.front() ^= 0x01;
        }
        states.push_back(state);
    }
    return states;
}

TEST(RewindBuffer, StepsBackThroughEveryRecordedStateExactly) {
    const auto states = playedStates(40, 5000);
    RewindBuffer buffer;
    for (const auto& state : states)
        buffer.record(state);
    EXPECT_EQ(buffer.frames(), states.size() - 1);
    // The unchanged bytes cost next to nothing.
    EXPECT_LT(buffer.bytes(), 5000 + 40 * 400u);
    std::vector<uint8_t> state;
    for (size_t back = states.size() - 1; back-- > 0;) {
        ASSERT_TRUE(buffer.stepBack(state));
        ASSERT_EQ(state, states[back]) << back;
    }
    EXPECT_FALSE(buffer.stepBack(state));
    EXPECT_EQ(state, states.front());
    // Play goes on from the state gone back to.
    buffer.record(states[5]);
    ASSERT_TRUE(buffer.stepBack(state));
    EXPECT_EQ(state, states.front());
}

TEST(RewindBuffer, TheBudgetDropsTheOldestAndAnotherSizeStartsAfresh) {
    const auto states = playedStates(200, 2000);
    RewindBuffer buffer(6000);
    for (const auto& state : states) {
        buffer.record(state);
        ASSERT_LE(buffer.bytes(), buffer.budget());
    }
    ASSERT_GT(buffer.frames(), 0u);
    ASSERT_LT(buffer.frames(), 100u);
    const size_t kept = buffer.frames();
    std::vector<uint8_t> state;
    for (size_t n = 1; n <= kept; ++n) {
        ASSERT_TRUE(buffer.stepBack(state));
        ASSERT_EQ(state, states[states.size() - 1 - n]);
    }
    EXPECT_FALSE(buffer.stepBack(state));

    buffer.record(std::vector<uint8_t>(100, 1));
    buffer.record(std::vector<uint8_t>(100, 2));
    EXPECT_EQ(buffer.frames(), 1u);
    buffer.record(std::vector<uint8_t>(99, 3));
    EXPECT_EQ(buffer.frames(), 0u);
    buffer.clear();
    EXPECT_EQ(buffer.bytes(), 0u);
}

TEST(RewindBuffer, EncodingsThatDoNotFitTheStateAreRefused) {
    const struct {
        const char* name;
        std::vector<uint8_t> encoded;
    } cases[] = {
        {"zeros past the end", {11, 0}},
        {"literals past the end", {8, 3, 1, 1, 1}},
        {"literals missing", {0, 2, 1}},
        {"number cut", {0x80}},
        {"number too long", std::vector<uint8_t>(11, 0xFF)},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> state(10, 0);
        EXPECT_FALSE(RewindBuffer::apply(c.encoded, state)) << c.name;
    }
    std::vector<uint8_t> state(10, 0);
    EXPECT_TRUE(RewindBuffer::apply(std::vector<uint8_t>{7, 3, 1, 2, 3}, state));
    EXPECT_EQ(state, (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 1, 2, 3}));
}

} // namespace
} // namespace kivrel
