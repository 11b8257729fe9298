/*
 * Draws a laser frame into an in-memory picture of three bytes per pixel. DrawPreviewFrame clears
 * the image, scales each point to pixels and joins it to the point before; its lines go through
 * DrawPenLine to Plot, which does the clipping.
 */
#include "content/FramePreview.h"

#include <algorithm>

#include "platform/LinePixels.h"

namespace vorix::content {

// Negative sizes become 0 before the multiplication, where they would otherwise turn into huge
// size_t values.
PreviewImage::PreviewImage(int width, int height)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      pixels_(static_cast<size_t>(width_) * static_cast<size_t>(height_) * 3, 0) {}

PreviewRgb PreviewImage::Pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) {
        return {};
    }
    const uint8_t* at =
        pixels_.data() + (static_cast<size_t>(y) * bytesPerLine()) + static_cast<size_t>(x) * 3;
    return {at[0], at[1], at[2]};
}

// Drops pixels outside the image, so line drawing can pass coordinates beyond the edges, such as
// the -1 a point mark reaches at column 0.
void PreviewImage::Plot(int x, int y, PreviewRgb colour) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) {
        return;
    }
    uint8_t* at =
        pixels_.data() + (static_cast<size_t>(y) * bytesPerLine()) + static_cast<size_t>(x) * 3;
    at[0] = colour.red;
    at[1] = colour.green;
    at[2] = colour.blue;
}

void PreviewImage::Fill(PreviewRgb colour) {
    for (size_t i = 0; i < pixels_.size(); i += 3) {
        pixels_[i] = colour.red;
        pixels_[i + 1] = colour.green;
        pixels_[i + 2] = colour.blue;
    }
}

void DrawPenLine(PreviewImage& image, int x0, int y0, int x1, int y1, PreviewRgb colour) {
    ForEachLinePixel(x0, y0, x1, y1, false, [&](int x, int y) { image.Plot(x, y, colour); });
}

void DrawPreviewFrame(PreviewImage& image, const LaserPoint* points, size_t count,
                      bool showPoints) {
    image.Fill({});
    int previousX = 0;
    int previousY = 0;
    for (size_t i = 0; i < count; ++i) {
        const LaserPoint& p = points[i];
        // With a width of 300, p.x = 32768 lands on column 150. The 64-bit product cannot overflow
        // for large images.
        const int x = static_cast<int>(static_cast<int64_t>(p.x) * image.width() / 65535);
        const int y = static_cast<int>(static_cast<int64_t>(p.y) * image.height() / 65535);
        PreviewRgb colour{static_cast<uint8_t>(p.red >> 8), static_cast<uint8_t>(p.green >> 8),
                          static_cast<uint8_t>(p.blue >> 8)};
        int startX = previousX;
        int startY = previousY;
        // Tested after the reduction to 8 bits, so a point with every channel below 256 counts as
        // blanked. It gets a short grey mark beside itself instead of a line from the previous
        // point.
        if (colour == PreviewRgb{}) {
            colour = kPreviewBlankedGrey;
            startX = x + 1;
            startY = y + 1;
        }
        if (showPoints) {
            // For a lit point at (10,10) after (4,4), these run (3,3) to (11,11) and (3,5) to
            // (11,9).
            DrawPenLine(image, startX - 1, startY - 1, x + 1, y + 1, colour);
            DrawPenLine(image, startX - 1, startY + 1, x + 1, y - 1, colour);
        }
        DrawPenLine(image, startX, startY, x, y, colour);
        // Blanked points update this too, so the next lit line starts where the blanked move
        // ended.
        previousX = x;
        previousY = y;
    }
}

}  // namespace vorix::content
