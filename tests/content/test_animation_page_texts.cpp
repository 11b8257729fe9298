/*
 * Builds a two-animation set in memory for each of the four point resolutions and compares the
 * memo and label texts with strings whose byte counts are worked out from the bytes per point.
 */
#include <gtest/gtest.h>

#include <string>

#include "AnimationSetBuilder.h"
#include "content/AnimationPageTexts.h"

namespace vorix::testing {
namespace {

// Two animations: 3 + 5 points and 7 points; the memo of the first's second frame.
TEST(AnimationPageTexts, TheMemoCountsBytesAtTheRecordsResolution) {
    struct Case {
        uint16_t flags;
        int perPoint;
    };
    // Bits 2 and 3 of the flags choose the resolution; the extra 1 and 0x30 must leave the byte
    // count alone. At 5 bytes per point the memo reads 25, 40 and 75 bytes, so the total counts
    // the second animation's 7 points at the first one's resolution.
    const Case cases[] = {{0 << 2, 6}, {1 << 2 | 1, 5}, {2 << 2, 4}, {3 << 2 | 0x30, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.perPoint);
        content::AnimationSet set;
        BuiltAnimation a;
        a.frames = {std::vector<LaserPoint>(3), std::vector<LaserPoint>(5)};
        a.flags = c.flags;
        a.frameTime = 45;
        a.scanSpeed = 12;
        BuiltAnimation b;
        b.frames = {std::vector<LaserPoint>(7)};
        FillSet(set, {a, b});
        const int n = c.perPoint;
        EXPECT_EQ(content::AnimationMemoText(set, *set.AnimationAt(0), 1),
                  "Frame 2/2\r\nFrame Size: 5 points, " + std::to_string(5 * n) +
                      " bytes\r\nAnimation Size: 8 points, " + std::to_string(8 * n) +
                      " bytes\r\nAnimations Total Size: 15 points, " + std::to_string(15 * n) +
                      " bytes\r\n");
        const auto labels = content::AnimationLabels(*set.AnimationAt(0));
        EXPECT_EQ(labels[0], "Number of Frames: 2");
        EXPECT_EQ(labels[1], "Time per Frame: 45ms");
        EXPECT_EQ(labels[2], "Scan Speed: 12kpps");
    }
}

}  // namespace
}  // namespace vorix::testing
