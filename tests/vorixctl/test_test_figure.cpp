/*
 * Checks BuildTestFigure and HueColour. The first figure test takes a single phase and walks the
 * points as a ring, looking at distance from the centre, spacing and brightness. The second builds
 * the figure at two phases and compares them point by point, since a phase change may move the
 * colours only.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "vorixctl/TestFigure.h"

namespace vorix::ctl {
namespace {

double Distance(double x0, double y0, double x1, double y1) {
    return std::hypot(x1 - x0, y1 - y0);
}

TEST(TestFigure, SmallClosedCircleAroundTheCentre) {
    std::vector<LaserPoint> points(kTestFigurePoints);
    BuildTestFigure(points.data(), 0.37);
    // The circumference divided by the point count, so the arc between neighbours; the ten percent
    // allowed below leaves room for rounded coordinates.
    const double expectedStep = 2 * 3.14159265 * kTestFigureRadius / kTestFigurePoints;
    for (size_t i = 0; i < points.size(); ++i) {
        SCOPED_TRACE(i);
        const LaserPoint& p = points[i];
        EXPECT_NEAR(Distance(32768, 32768, p.x, p.y), kTestFigureRadius, 1.0);
        // Consecutive points, the wrap from the last to the first included: no jump.
        const LaserPoint& next = points[(i + 1) % points.size()];
        EXPECT_LT(Distance(p.x, p.y, next.x, next.y), expectedStep * 1.1);
        EXPECT_EQ(std::max({p.red, p.green, p.blue}), 65535);  // every point lit, full value
        // The OR is zero only if each of the five values is zero.
        EXPECT_EQ(p.channel[0] | p.channel[1] | p.channel[2] | p.channel[3] | p.spare, 0);
    }
    // Small enough for any scanner: well inside the field.
    EXPECT_LE(kTestFigureRadius, 65535 / 6);
}

TEST(TestFigure, TurningMovesTheColoursAlongTheCircle) {
    std::vector<LaserPoint> still(kTestFigurePoints);
    std::vector<LaserPoint> turned(kTestFigurePoints);
    BuildTestFigure(still.data(), 0.0);
    BuildTestFigure(turned.data(), 0.1);
    // A phase of 0.1 is a tenth of a turn, so point i takes the colour found a tenth of the points
    // further on. The loop stops where i + shift would run past the end.
    const size_t shift = kTestFigurePoints / 10;
    for (size_t i = 0; i + shift < kTestFigurePoints; ++i) {
        EXPECT_NEAR(turned[i].red, still[i + shift].red, 1) << i;
        EXPECT_NEAR(turned[i].green, still[i + shift].green, 1) << i;
        EXPECT_EQ(turned[i].x, still[i].x) << i;  // positions stay
    }
}

TEST(HueColour, PrimariesSecondariesAndWrap) {
    struct Case {
        double hue;
        uint16_t red, green, blue;
    };
    // Hue counts in turns: -1/3 wraps to 2/3, blue. At 1/12 green is half of 65535, 32767.5, which
    // rounds up to 32768.
    const Case cases[] = {
        {0.0, 65535, 0, 0},     {1.0 / 6, 65535, 65535, 0}, {1.0 / 3, 0, 65535, 0},
        {0.5, 0, 65535, 65535}, {2.0 / 3, 0, 0, 65535},     {5.0 / 6, 65535, 0, 65535},
        {1.0, 65535, 0, 0},     {-1.0 / 3, 0, 0, 65535},    {1.0 / 12, 65535, 32768, 0},
    };
    for (const Case& c : cases) {
        uint16_t r, g, b;
        HueColour(c.hue, r, g, b);
        EXPECT_EQ(r, c.red) << c.hue;
        EXPECT_EQ(g, c.green) << c.hue;
        EXPECT_EQ(b, c.blue) << c.hue;
    }
}

}  // namespace
}  // namespace vorix::ctl
