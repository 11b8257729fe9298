/*
 * Builds a circle of laser points whose colours run once through the hue wheel. Each point's share
 * of the circle sets both its angle and its hue; the turn is added to the hue alone, so changing
 * it rotates the colours while the shape stays still.
 */
#include "vorixctl/TestFigure.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vorix::ctl {
namespace {

constexpr double kCentre = 32768.0;
constexpr double kFull = 65535.0;

uint16_t Scaled(double share) {
    return static_cast<uint16_t>(std::lround(std::clamp(share, 0.0, 1.0) * kFull));
}

}  // namespace

void HueColour(double hue, uint16_t& red, uint16_t& green, uint16_t& blue) {
    // Wraps any finite hue into one turn, so -0.25 becomes 0.75. Hue 0.25 gives sector 1.5, hence
    // index 1 and rise 0.5: red half, green full.
    hue -= std::floor(hue);
    const double sector = hue * 6.0;
    const int index = static_cast<int>(sector) % 6;
    const double rise = sector - std::floor(sector);
    double r = 0, g = 0, b = 0;
    switch (index) {
        case 0:
            r = 1, g = rise;
            break;
        case 1:
            r = 1 - rise, g = 1;
            break;
        case 2:
            g = 1, b = rise;
            break;
        case 3:
            g = 1 - rise, b = 1;
            break;
        case 4:
            r = rise, b = 1;
            break;
        default:
            r = 1, b = 1 - rise;
            break;
    }
    red = Scaled(r);
    green = Scaled(g);
    blue = Scaled(b);
}

void BuildTestFigure(LaserPoint* points, double turn) {
    for (size_t i = 0; i < kTestFigurePoints; ++i) {
        // Dividing by the full count leaves the last point one step short of the first, so no
        // position is doubled where the circle closes.
        const double share = static_cast<double>(i) / kTestFigurePoints;
        const double angle = 2.0 * std::numbers::pi * share;
        LaserPoint& point = points[i];
        point = LaserPoint{};
        point.x = static_cast<uint16_t>(std::lround(kCentre + kTestFigureRadius * std::cos(angle)));
        point.y = static_cast<uint16_t>(std::lround(kCentre + kTestFigureRadius * std::sin(angle)));
        HueColour(share + turn, point.red, point.green, point.blue);
    }
}

}  // namespace vorix::ctl
