// The Player page's preview drawing: where points land, which ways are drawn and in which
// colour, on a small image.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "content/PlayerPreview.h"

namespace vorix::content {
namespace {

// Draws small hand-made frames into an 11 by 11 image and compares the number of lit pixels and a
// few chosen ones, so a stray pixel anywhere shows up in the count. One image serves all cases and
// is filled with grey before each, which makes the drawing clear it itself. A second test checks
// the mapping from coordinates to columns and rows at both ends of the scale.
constexpr int kSize = 11;  // full scale 0..65,535 maps to pixels 0..10
constexpr uint16_t kFull = 65535;
constexpr uint16_t kHalf = 32768;  // pixel 5

LaserPoint Point(uint16_t x, uint16_t y, uint16_t r, uint16_t g, uint16_t b) {
    LaserPoint p;
    p.x = x;
    p.y = y;
    p.red = r;
    p.green = g;
    p.blue = b;
    return p;
}
// Zero colour moves the position without drawing, so a case can start a line elsewhere than at a
// lit point.
LaserPoint Dark(uint16_t x, uint16_t y) {
    return Point(x, y, 0, 0, 0);
}

// Colour is 0xRRGGBB, the high byte of each 16-bit component: 0x12FF, 0x34FF, 0x56FF give
// 0x123456.
struct Pixel {
    int x;
    int y;
    uint32_t colour;
};

TEST(PlayerPreview, DrawsTheLitWaysInTheirColours) {
    const LaserPoint red = Point(0, 0, 0xFFFF, 0, 0);
    struct Case {
        const char* name;
        std::vector<LaserPoint> frame;
        int lit;                   // pixels not black
        std::vector<Pixel> check;  // some of them, and some that stay black
    };
    // Expected counts include both ends of a line: from row 5 down to row 10 is 6 pixels, and a
    // full side or diagonal is 11.
    const std::vector<Case> cases = {
        {"a dark move then a red line along the top",
         {Dark(0, 0), Point(kFull, 0, 0xFFFF, 0, 0)},
         kSize,
         {{0, 0, 0xFF0000}, {5, 0, 0xFF0000}, {10, 0, 0xFF0000}, {5, 1, 0}}},
        {"down the left edge in green, Y downwards",
         {Dark(0, kHalf), Point(0, kFull, 0, 0xFFFF, 0)},
         6,
         {{0, 5, 0x00FF00}, {0, 10, 0x00FF00}, {0, 4, 0}, {1, 7, 0}}},
        {"a diagonal in the colour of its end, 8 bits of each 16",
         {Point(0, 0, 0x1200, 0x3400, 0x5600), Point(kFull, kFull, 0x12FF, 0x34FF, 0x56FF)},
         kSize,
         {{0, 0, 0x123456}, {5, 5, 0x123456}, {10, 10, 0x123456}, {10, 0, 0}}},
        {"the way to a dark point is not drawn",
         {Point(0, kHalf, 0xFFFF, 0xFFFF, 0xFFFF), Dark(kFull, kHalf)},
         1,
         {{0, 5, 0xFFFFFF}, {5, 5, 0}, {10, 5, 0}}},
        {"a lit point alone is a dot", {Point(kHalf, kHalf, 0, 0, 0xFFFF)}, 1, {{5, 5, 0x0000FF}}},
        {"colour below 8 bits is dark", {Dark(0, 0), Point(kFull, 0, 0xFF, 0xFF, 0xFF)}, 0, {}},
        {"no points: black", {}, 0, {}},
        {"the line's colour is its end's: red, then blue back over it",
         {red, Point(kFull, 0, 0xFFFF, 0, 0), Point(0, 0, 0, 0, 0xFFFF)},
         kSize,
         {{0, 0, 0x0000FF}, {10, 0, 0x0000FF}}},
    };
    PlayerPreviewImage image;
    image.Resize(kSize, kSize);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Any value but 0 would do: a pixel left uncleared then counts as lit, which the case
        // without points would reveal.
        std::fill(image.pixels.begin(), image.pixels.end(), 0x777777u);  // the last picture
        DrawPlayerPreview(c.frame.data(), c.frame.size(), image);
        int lit = 0;
        for (uint32_t pixel : image.pixels) {
            lit += pixel != 0 ? 1 : 0;
        }
        EXPECT_EQ(lit, c.lit);
        for (const Pixel& p : c.check) {
            EXPECT_EQ(image.At(p.x, p.y), p.colour) << p.x << "," << p.y;
        }
    }
}

TEST(PlayerPreview, FullScaleReachesBothEdgesOfAnyImage) {
    // At 1 by 1 both ends of the scale fall on pixel 0; 320 by 200 tells width from height.
    for (const auto& [w, h] : std::vector<std::pair<int, int>>{{1, 1}, {176, 176}, {320, 200}}) {
        EXPECT_EQ(PreviewColumn(0, w), 0);
        EXPECT_EQ(PreviewColumn(kFull, w), w - 1);
        EXPECT_EQ(PreviewRow(0, h), 0);
        EXPECT_EQ(PreviewRow(kFull, h), h - 1);
    }
}

}  // namespace
}  // namespace vorix::content
