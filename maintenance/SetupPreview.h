#pragma once
// The Setup Values preview: a grid and a diagonal of white points drawn through the device's
// correction into a pixel buffer, which the page shows as its image. Colours are stored as the
// window's colour values, red in the low byte: r + 256 g + 65536 b.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "maintenance/SetupGeometry.h"

namespace vorix::maintenance {

struct PreviewImage {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;  // row by row; 0 = black

    PreviewImage(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w * h), 0) {}
    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
};

// The colour value of a corrected colour (each channel is at most 255 after the correction).
inline uint32_t PreviewColourValue(const SetupColour& colour) {
    return colour.r + 256u * colour.g + 65536u * colour.b;
}

// Where a corrected point lands: trunc(X' hx) + 3 + trunc(hx) with hx = (width - 6) / 2, and
// likewise down the image.
struct PreviewPixel {
    int x = 0;
    int y = 0;
};
PreviewPixel PreviewPosition(int width, int height, float x, float y);

// Blackens the image, then draws seven horizontal and seven vertical lines of 50 points each
// and ten points on the diagonal. Each point is a pen step from (px, py) to (px + 1, py + 1),
// which sets the one pixel (px, py); points off the image are dropped.
void DrawSetupPreview(const SetupBlock& block, PreviewImage& image);

// Grey outline of the safety zone (where Safety Intensity does not act), drawn over the points
// already there; pixels off the image are dropped.
inline constexpr uint32_t kSafetyZoneOutline = 0x808080;
void DrawSafetyZoneOutline(const SetupBlock& block, PreviewImage& image);

}  // namespace vorix::maintenance
