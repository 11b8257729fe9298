// The ILDA page's frame preview, pixel by pixel: scaling, lit segments, blanked dots and the
// "show points" marks.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "content/FramePreview.h"

namespace vorix::content {
namespace {

constexpr PreviewRgb kBlack{};
constexpr PreviewRgb kRed{0xFF, 0, 0};
constexpr PreviewRgb kGreen{0, 0x80, 0};
constexpr PreviewRgb kGrey = kPreviewBlankedGrey;

// The smallest X that lands on pixel column px (Y likewise for rows).
uint16_t XFor(int px) {
    return static_cast<uint16_t>((px * 65535 + kPreviewWidth - 1) / kPreviewWidth);
}
uint16_t YFor(int py) {
    return static_cast<uint16_t>((py * 65535 + kPreviewHeight - 1) / kPreviewHeight);
}

LaserPoint At(int px, int py, uint16_t red = 0, uint16_t green = 0, uint16_t blue = 0) {
    LaserPoint p;
    p.x = XFor(px);
    p.y = YFor(py);
    p.red = red;
    p.green = green;
    p.blue = blue;
    return p;
}

using Pixels = std::vector<std::pair<int, int>>;

// Every pixel that is not black.
std::vector<std::pair<int, int>> LitPixels(const PreviewImage& image) {
    std::vector<std::pair<int, int>> lit;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.Pixel(x, y) != kBlack) {
                lit.emplace_back(x, y);
            }
        }
    }
    return lit;
}

TEST(FramePreview, PixelsAreTruncatedFromTheFullScale) {
    struct Case {
        uint16_t value;
        int pixel;
    };
    // A blanked point's dot sits one pixel right of and below its own pixel.
    const Case columns[] = {
        {0, 0},         {static_cast<uint16_t>(XFor(10) - 1), 9},
        {XFor(10), 10}, {0x8000, 156},  // 32,768 × 313 / 65,535 = 156.5
        {65534, 312},                   // its dot falls outside
    };
    for (const Case& c : columns) {
        SCOPED_TRACE(c.value);
        LaserPoint p = At(0, 50);
        p.x = c.value;
        PreviewImage image;
        DrawPreviewFrame(image, &p, 1, false);
        const Pixels expected = c.pixel + 1 < kPreviewWidth ? Pixels{{c.pixel + 1, 51}} : Pixels{};
        EXPECT_EQ(LitPixels(image), expected);
    }
    const Case rows[] = {
        {0, 0},         {static_cast<uint16_t>(YFor(10) - 1), 9},
        {YFor(10), 10}, {0x8000, 144},  // 32,768 × 289 / 65,535 = 144.5
        {65534, 288},
    };
    for (const Case& c : rows) {
        SCOPED_TRACE(c.value);
        LaserPoint p = At(50, 0);
        p.y = c.value;
        PreviewImage image;
        DrawPreviewFrame(image, &p, 1, false);
        const Pixels expected = c.pixel + 1 < kPreviewHeight ? Pixels{{51, c.pixel + 1}} : Pixels{};
        EXPECT_EQ(LitPixels(image), expected);
    }
}

TEST(FramePreview, ABlankedPointIsAGreyDotWithoutALineFromThePreviousPoint) {
    // A lit point, then a blanked one far from it.
    const std::vector<LaserPoint> points = {At(5, 5, 0xFF00, 0, 0), At(50, 40)};
    PreviewImage image;
    DrawPreviewFrame(image, points.data(), points.size(), false);
    Pixels expected;
    for (int i = 0; i < 5; ++i) {
        expected.emplace_back(i, i);  // the first segment, from (0, 0), end pixel left out
    }
    expected.emplace_back(51, 41);  // the dot
    EXPECT_EQ(LitPixels(image), expected);
    EXPECT_EQ(image.Pixel(51, 41), kGrey);
    EXPECT_EQ(image.Pixel(4, 4), kRed);
}

TEST(FramePreview, ALitSegmentRunsFromThePreviousPointInTheHighBytesColour) {
    // Blanked at (10, 20), then green at (20, 20): the segment starts at the blanked point.
    const std::vector<LaserPoint> points = {At(10, 20), At(20, 20, 0x00FF, 0x80FF, 0x00FF)};
    PreviewImage image;
    DrawPreviewFrame(image, points.data(), points.size(), false);
    Pixels expected;
    for (int x = 10; x < 20; ++x) {
        expected.emplace_back(x, 20);
    }
    expected.emplace_back(11, 21);  // the blanked point's dot
    std::sort(expected.begin(), expected.end(),
              [](auto a, auto b) { return a.second != b.second ? a.second < b.second : a < b; });
    EXPECT_EQ(LitPixels(image), expected);
    EXPECT_EQ(image.Pixel(10, 20), kGreen) << "red and blue low bytes do not count";
    EXPECT_EQ(image.Pixel(19, 20), kGreen);
    EXPECT_EQ(image.Pixel(20, 20), kBlack) << "the segment's end pixel is the next one's start";
}

TEST(FramePreview, ShowPointsDrawsTwoMarksBeforeEachSegment) {
    // A blanked point with "show points": the marks from (x, y) to (x + 1, y + 1) and from
    // (x, y + 2) to (x + 1, y - 1), then the dot.
    const LaserPoint blanked = At(10, 20);
    PreviewImage image;
    DrawPreviewFrame(image, &blanked, 1, true);
    EXPECT_EQ(LitPixels(image), (Pixels{{10, 20}, {11, 20}, {10, 21}, {11, 21}, {10, 22}}));
    for (const auto& [x, y] : LitPixels(image)) {
        EXPECT_EQ(image.Pixel(x, y), kGrey);
    }

    // A lit point: marks from (start − 1, start ∓ 1) to (end + 1, end ± 1) beside the segment.
    const std::vector<LaserPoint> points = {At(10, 20), At(30, 20, 0xFF00, 0, 0)};
    DrawPreviewFrame(image, points.data(), points.size(), false);
    const size_t plain = LitPixels(image).size();
    EXPECT_EQ(image.Pixel(9, 19), kBlack);
    DrawPreviewFrame(image, points.data(), points.size(), true);
    EXPECT_EQ(image.Pixel(9, 19), kRed) << "first mark's start";
    EXPECT_EQ(image.Pixel(9, 21), kRed) << "second mark's start";
    EXPECT_EQ(image.Pixel(20, 20), kRed) << "the segment";
    EXPECT_EQ(image.Pixel(31, 21), kBlack) << "the marks leave out their end pixels";
    EXPECT_EQ(image.Pixel(31, 19), kBlack);
    EXPECT_GT(LitPixels(image).size(), plain + 20);
}

TEST(FramePreview, EachDrawingStartsFromBlack) {
    const LaserPoint lit = At(100, 100, 0xFF00, 0xFF00, 0xFF00);
    PreviewImage image;
    DrawPreviewFrame(image, &lit, 1, true);
    ASSERT_FALSE(LitPixels(image).empty());
    DrawPreviewFrame(image, nullptr, 0, true);
    EXPECT_TRUE(LitPixels(image).empty());
}

}  // namespace
}  // namespace vorix::content
