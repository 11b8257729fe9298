// Start times of ILDA frames, the time index and the frame a projector shows at a show time.
#include <gtest/gtest.h>

#include <vector>

#include "content/FrameBlock.h"
#include "content/ShowTiming.h"

namespace vorix::content {
namespace {

// A track of in-memory frames with the given point counts (rate 0, as the reader makes them).
ShowTimeline Track(const std::vector<int>& counts, double fps, int32_t scanSpeed) {
    ShowTimeline t;
    t.framesPerSecond = fps;
    t.scanSpeed = scanSpeed;
    for (const int c : counts) {
        const std::vector<LaserPoint> points(static_cast<size_t>(c));
        t.frameRefs.push_back(AppendFrameBlock(t.memory, points.data(), points.size(), 0));
        t.startTimes.push_back(kInMemoryBit);
    }
    return t;
}

std::vector<int64_t> Starts(const ShowTimeline& t) {
    std::vector<int64_t> out;
    for (int32_t i = 0; i < t.frameCount(); ++i) {
        EXPECT_TRUE(t.startTimes[static_cast<size_t>(i)] & kInMemoryBit);
        out.push_back(t.StartMs(i));
    }
    return out;
}

struct StartCase {
    const char* name;
    std::vector<int> counts;
    double fps;
    int32_t scanSpeed;
    std::vector<int64_t> starts;
    int64_t showLength;
    std::vector<int32_t> timeIndex;
};

void PrintTo(const StartCase& c, std::ostream* os) {
    *os << c.name;
}

class IldaStartTimes : public ::testing::TestWithParam<StartCase> {};

TEST_P(IldaStartTimes, FollowTheRateOrTheNaturalDuration) {
    const StartCase& c = GetParam();
    ShowTimeline t = Track(c.counts, c.fps, c.scanSpeed);
    ASSERT_TRUE(AssignIldaStartTimes(t));
    EXPECT_EQ(Starts(t), c.starts);
    EXPECT_EQ(t.showLengthMs, c.showLength);
    EXPECT_EQ(t.timeIndex, c.timeIndex);
    EXPECT_EQ(t.timeIndexLength, static_cast<int32_t>(c.timeIndex.size()) - 1);
}

INSTANTIATE_TEST_SUITE_P(
    Tracks, IldaStartTimes,
    ::testing::Values(
        // 25 fps: i * 40 ms; the last 1,000 points at 5,000/s last 200 ms.
        StartCase{"TwentyFivePerSecond",
                  {1000, 1000, 1000, 1000, 1000, 1000},
                  25.0,
                  5000,
                  {0, 40, 80, 120, 160, 200},
                  400,
                  {0, 3, 5}},
        // fps 0, scan 5,000 (what 0 becomes at load): 1,000-point frames every 200 ms.
        StartCase{
            "NaturalDuration", {1000, 1000, 1000}, 0.0, 5000, {0, 200, 400}, 600, {0, 1, 1, 2, 2}},
        // Fractions add up before they are cut to whole ms: 333.33.., 666.66.., 1000.
        StartCase{"NaturalDurationKeepsFractions",
                  {1, 1, 1, 1},
                  0.0,
                  3,
                  {0, 333, 666, 1000},
                  1333,
                  {0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 3}},
        StartCase{"FractionalRate", {10, 10, 10}, 30.0, 1000, {0, 33, 66}, 76, {0}}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(IldaStartTimes, ShowLongerThanTheLimitIsRefused) {
    // 100,000 frames at 5 per second last 20,000 s.
    ShowTimeline t = Track(std::vector<int>(100000, 1), 5.0, 5000);
    EXPECT_FALSE(AssignIldaStartTimes(t));
    ShowTimeline ok = Track(std::vector<int>(49999, 1), 5.0, 5000);
    EXPECT_TRUE(AssignIldaStartTimes(ok));
    EXPECT_EQ(ok.showLengthMs, 49998 * 200 + 0);
    EXPECT_EQ(ok.timeIndexLength, 99996);
}

struct ChoiceCase {
    int64_t showTime;
    int64_t offset;
    int32_t frame;
    int64_t waitMs;
};

TEST(ChooseFrame, NearestFrameOrTheNextAfterAWait) {
    // Frames at 0, 40, 80, ... 360 ms (10 frames at 25 fps), then a gap to 5,000 ms.
    ShowTimeline t = Track(std::vector<int>(10, 100), 25.0, 5000);
    ASSERT_TRUE(AssignIldaStartTimes(t));
    t.startTimes.push_back(5000 | kInMemoryBit);
    t.frameRefs.push_back(t.frameRefs.back());
    BuildTimeIndex(t);
    const std::vector<ChoiceCase> cases = {
        // Halfway between two frames the later one is chosen.
        {0, 0, 0, 0},
        {19, 0, 0, 0},
        {21, 0, 1, 19},
        {40, 0, 1, 0},
        {61, 0, 2, 19},
        {59, 0, 1, 0},
        {100, 0, 3, 20},
        {360, 0, 9, 0},
        {361, 0, 9, 0},
        {2679, 0, 9, 0},
        {2681, 0, 10, 2319},
        {5000, 0, 10, 0},
        {99999, 0, 10, 0},
        // Offsets: 500 shows at time t the frame of t + 500; negative times count as 0.
        {-480, 500, 1, 20},
        {-500, 500, 0, 0},
        {-100, 500, 9, 0},
        {2000, 500, 9, 0},
        {100, -500, 0, 0},
        {540, -500, 1, 0},
    };
    for (const ChoiceCase& c : cases) {
        const FrameChoice choice = ChooseFrame(t, c.showTime + c.offset);
        EXPECT_EQ(choice.frame, c.frame) << c.showTime << " + " << c.offset;
        EXPECT_EQ(choice.waitMs, c.waitMs) << c.showTime << " + " << c.offset;
    }
}

}  // namespace
}  // namespace vorix::content
