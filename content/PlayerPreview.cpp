/*
 * Draws a frame's beam path into an image of 32-bit pixels. DrawPlayerPreview clears the image,
 * then draws a line to each lit point from the point before it, with positions scaled by
 * PreviewColumn and PreviewRow.
 */
#include "content/PlayerPreview.h"

#include <algorithm>

#include "platform/LinePixels.h"

namespace vorix::content {

namespace {

// Judged by the high bytes, the ones Colour draws: a point with 0x00FF in each colour counts as
// dark.
bool Lit(const LaserPoint& p) {
    return ((p.red | p.green | p.blue) >> 8) != 0;
}

uint32_t Colour(const LaserPoint& p) {
    return (static_cast<uint32_t>(p.red >> 8) << 16) | (static_cast<uint32_t>(p.green >> 8) << 8) |
           static_cast<uint32_t>(p.blue >> 8);
}

// Both ends included; the ends are inside the image.
void Line(PlayerPreviewImage& image, int x0, int y0, int x1, int y1, uint32_t colour) {
    ForEachLinePixel(x0, y0, x1, y1, true, [&](int x, int y) {
        image.pixels[static_cast<size_t>(y) * static_cast<size_t>(image.width) +
                     static_cast<size_t>(x)] = colour;
    });
}

}  // namespace

int PreviewColumn(uint16_t x, int width) {
    // With a width of 800, 32768 * 799 / 65535 gives column 399, and 65535 gives 799, the last
    // one.
    return static_cast<int>(static_cast<int64_t>(x) * (width - 1) / 65535);
}

int PreviewRow(uint16_t y, int height) {
    return static_cast<int>(static_cast<int64_t>(y) * (height - 1) / 65535);
}

void DrawPlayerPreview(const LaserPoint* points, size_t count, PlayerPreviewImage& image) {
    std::fill(image.pixels.begin(), image.pixels.end(), 0u);
    if (image.width <= 0 || image.height <= 0 || image.pixels.empty()) {
        return;
    }
    for (size_t i = 0; i < count; ++i) {
        const LaserPoint& to = points[i];
        if (!Lit(to)) {
            continue;
        }
        // The line starts at the previous point even if that one is dark, as the beam is lit on
        // its way here.
        const LaserPoint& from = i > 0 ? points[i - 1] : to;
        Line(image, PreviewColumn(from.x, image.width), PreviewRow(from.y, image.height),
             PreviewColumn(to.x, image.width), PreviewRow(to.y, image.height), Colour(to));
    }
}

}  // namespace vorix::content
