// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "frontend/main_loop_logic.h"

namespace kivrel {
namespace {

// Kilohertz is the cycle count divided by the milliseconds, with one added when the remainder is
// over 500. A zero count gives zero.
TEST(Title, MeasuredClockIsRoundedOnTheRemainder) {
    EXPECT_EQ(measuredKilohertz(4028000, 1000), 4028u);
    EXPECT_EQ(measuredKilohertz(4028900, 1000), 4029u); // remainder 900 > 500
    EXPECT_EQ(measuredKilohertz(4028400, 1001), 4024u); // remainder 376 < 500
    EXPECT_EQ(measuredKilohertz(0, 1000), 0u);
}

TEST(Title, TextFollowsTheDisplaySettings) {
    EXPECT_EQ(titleText(true, true, 60, 4028, 0x1A2B),
              "Kivrel v0.17 -  60 fps /  4.028 MHz [1A2B]");
    EXPECT_EQ(titleText(false, true, 60, 16112, 0x0005), "Kivrel v0.17 / 16.112 MHz [0005]");
    EXPECT_EQ(titleText(true, false, 0, 0, 0), "Kivrel v0.17 -   0 fps");
    EXPECT_EQ(titleText(false, false, 0, 0, 0), "Kivrel v0.17");
}

// A frame is due once the given interval has passed since the last frame started. The interval
// counts from that start, not from when the frame was due.
TEST(FramePacer, FramesAreDueSixteenSeventeenSeventeenAfterTheLastStart) {
    FramePacer pacer;
    pacer.start(1000.0);
    EXPECT_FALSE(pacer.due(1015.9, 16));
    EXPECT_TRUE(pacer.due(1016.0, 16));
    pacer.frameStarted(1016.2);
    // 1016.2 + 17 - 1020.2 leaves 13 ms to wait. Once the due time has passed, the wait is held at
    // zero, as at 1200 below.
    EXPECT_DOUBLE_EQ(pacer.waitMs(1020.2, 17), 13.0);
    EXPECT_FALSE(pacer.due(1033.1, 17));
    EXPECT_TRUE(pacer.due(1033.2, 17));
    // A late frame delays all later frames; nothing is made up.
    pacer.frameStarted(1100.0);
    EXPECT_FALSE(pacer.due(1116.5, 17));
    EXPECT_EQ(pacer.waitMs(1200.0, 17), 0.0);
}

} // namespace
} // namespace kivrel
