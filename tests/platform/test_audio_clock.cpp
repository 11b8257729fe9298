/*
 * Feeds AudioClock made-up core readings and times and checks the position it gives, without any
 * audio or waiting. Each table case sets the length with Reset, the start with Hold, calls Start
 * and then passes its readings to Playing in order of time. The clock carries state from one
 * reading to the next, so a reading's expected value depends on those before it.
 */
#include "platform/AudioClock.h"

#include <optional>
#include <vector>

#include <gtest/gtest.h>

namespace vorix {
namespace {

// One reading of the core's clock (ms, or none) at a time (ms since playback started), and the
// position the clock must give for it.
struct Reading {
    uint64_t atMs;
    // No value stands for a moment at which the core has no position to give.
    std::optional<double> coreMs;
    double expectedMs;
};

struct Case {
    const char* name;
    double lengthMs;
    double startMs;
    bool drainedAfterFirst;  // the core reports that it has decoded everything
    std::vector<Reading> readings;
    bool ended;
};

TEST(AudioClockTest, FollowsTheCoreBetweenItsUpdates) {
    // Expected values come from the last change of the core's position plus the time since. A
    // reading of 1004 first seen at 10 ms gives 1007 at 13 ms. In the stall case the last change
    // is at 10 ms, so 500 ms gives 10 + 100 = 110. In the early end case 1920 arrives at 20 ms: 49
    // ms later the clock says 1969, and at 50 ms without change it jumps to 3030.
    const Case cases[] = {
        {"held until the output starts, then carried between updates",
         3000,
         1000,
         false,
         {{0, 1000, 1000},
          {5, 1000, 1000},
          {10, 1004, 1004},
          {13, 1004, 1007},
          {20, 1020, 1020},
          {21, std::nullopt, 1021}},
         false},
        {"one late reading is enough", 3000, 500, false, {{300, 800, 800}, {301, 800, 801}}, false},
        {"never back while playing",
         3000,
         0,
         false,
         {{0, 0, 0}, {10, 10, 10}, {30, 30, 30}, {31, 25, 30}, {40, 33, 33}, {45, 33, 38}},
         false},
        {"carried at most 100 ms when the core stalls",
         3000,
         0,
         false,
         {{0, 0, 0}, {10, 10, 10}, {60, 10, 60}, {500, 10, 110}},
         false},
        {"clamped to the length",
         3000,
         2990,
         false,
         {{0, 2990, 2990}, {5, 2995, 2995}, {20, 2995, 3000}},
         false},
        {"a start beyond the length is held at the length",
         3000,
         5000,
         false,
         {{0, 5000, 3000}},
         false},
        {"the end within 1 ms of the length",
         3000,
         2990,
         true,
         {{0, 2990, 2990}, {5, 2995, 2995}, {9, 2999.2, 3000}},
         true},
        {"the real end before the announced length jumps to it",
         3030,
         1900,
         true,
         {{0, 1900, 1900},
          {10, 1910, 1910},
          {20, 1920, 1920},
          {40, 1920, 1940},
          {69, 1920, 1969},
          {70, 1920, 3030}},
         true},
        {"an unknown length is never clamped",
         0,
         1e7,
         false,
         {{0, 1e7, 1e7}, {10, 1e7 + 10, 1e7 + 10}},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioClock clock;
        clock.Reset(c.lengthMs);
        clock.Hold(c.startMs);
        clock.Start();
        // A start time other than zero, so that the clock has to work with differences: the
        // reading at 13 ms is passed as 7,013,000 us.
        const uint64_t baseUs = 7'000'000;
        for (size_t i = 0; i < c.readings.size(); ++i) {
            const Reading& r = c.readings[i];
            EXPECT_DOUBLE_EQ(clock.Playing(r.coreMs, baseUs + r.atMs * 1000), r.expectedMs)
                << "reading " << i;
            // Reported only after the first reading, when playback is already under way.
            if (i == 0 && c.drainedAfterFirst) {
                clock.CoreDrained();
            }
        }
        EXPECT_EQ(clock.ended(), c.ended);
    }
}

TEST(AudioClockTest, HoldAndStartForgetTheEnd) {
    AudioClock clock;
    clock.Reset(1000);
    clock.Start();
    clock.CoreDrained();
    // With everything decoded and no core position to follow, the clock goes straight to the
    // length.
    EXPECT_DOUBLE_EQ(clock.Playing(std::nullopt, 1000), 1000);
    EXPECT_TRUE(clock.ended());
    // A negative start is held at 0, and holding also clears the end.
    clock.Hold(-5);
    EXPECT_FALSE(clock.ended());
    EXPECT_DOUBLE_EQ(clock.position(), 0);
    clock.Start();
    EXPECT_DOUBLE_EQ(clock.Playing(0.0, 2000), 0);
    EXPECT_FALSE(clock.ended());
}

}  // namespace
}  // namespace vorix
