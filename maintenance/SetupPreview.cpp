/*
 * Draws a test pattern as the corrected output would show it, with the safety zone's outline as a
 * separate step. Pattern points pass through GeometricCorrection and then PreviewPosition to
 * become pixels. DrawSetupPreview clears the image, so the outline has to be drawn after it.
 */
#include "maintenance/SetupPreview.h"

#include <algorithm>

namespace vorix::maintenance {
namespace {

constexpr SetupColour kWhite{255, 255, 255};

void DrawPoint(const SetupBlock& block, PreviewImage& image, float x, float y) {
    const CorrectedPoint point = GeometricCorrection(block, x, y, kWhite);
    const PreviewPixel pixel = PreviewPosition(image.width, image.height, point.x, point.y);
    if (pixel.x < 0 || pixel.y < 0 || pixel.x >= image.width || pixel.y >= image.height) {
        return;
    }
    image.pixels[static_cast<size_t>(pixel.y * image.width + pixel.x)] =
        PreviewColourValue(point.colour);
}

void SetPixel(PreviewImage& image, int x, int y, uint32_t colour) {
    if (x >= 0 && y >= 0 && x < image.width && y < image.height) {
        image.pixels[static_cast<size_t>(y * image.width + x)] = colour;
    }
}

}  // namespace

// Maps -1..1 onto the image with a margin of 3 pixels: at width 206, hx is 100, so -1, 0 and 1
// land on 3, 103 and 203. The product is truncated toward zero before the offsets are added.
PreviewPixel PreviewPosition(int width, int height, float x, float y) {
    const float hx = static_cast<float>(width - 6) * 0.5f;
    const float hy = static_cast<float>(height - 6) * 0.5f;
    const int ox = static_cast<int>(hx);
    const int oy = static_cast<int>(hy);
    return {static_cast<int>(x * hx) + 3 + ox, static_cast<int>(y * hy) + 3 + oy};
}

void DrawSetupPreview(const SetupBlock& block, PreviewImage& image) {
    std::fill(image.pixels.begin(), image.pixels.end(), 0u);
    for (int k = 0; k <= 6; ++k) {
        const float line = -1.0f + static_cast<float>(k) / 3.0f;
        // Fifty steps of 0.04 end at 0.96; the far edge comes from the crossing lines.
        for (int j = 0; j < 50; ++j) {
            DrawPoint(block, image, -1.0f + static_cast<float>(j) * 0.04f, line);
        }
    }
    for (int k = 0; k <= 6; ++k) {
        const float line = -1.0f + static_cast<float>(k) / 3.0f;
        for (int j = 0; j < 50; ++j) {
            DrawPoint(block, image, line, -1.0f + static_cast<float>(j) * 0.04f);
        }
    }
    // Runs from -0.975 to -0.705, near one corner, so rotation and mirroring can be told apart on
    // the otherwise symmetric grid.
    for (int j = 0; j < 10; ++j) {
        const float d = -0.975f + static_cast<float>(j) * 0.03f;
        DrawPoint(block, image, d, d);
    }
}

void DrawSafetyZoneOutline(const SetupBlock& block, PreviewImage& image) {
    // The edges are already in corrected coordinates, so they go straight to PreviewPosition;
    // correcting them again would misplace the outline.
    const SafetyZoneEdges zone = SafetyZone(block[13]);
    const PreviewPixel low = PreviewPosition(image.width, image.height, zone.lowX, zone.lowY);
    const PreviewPixel high = PreviewPosition(image.width, image.height, zone.highX, zone.highY);
    for (int x = low.x; x <= high.x; ++x) {
        SetPixel(image, x, low.y, kSafetyZoneOutline);
        SetPixel(image, x, high.y, kSafetyZoneOutline);
    }
    for (int y = low.y; y <= high.y; ++y) {
        SetPixel(image, low.x, y, kSafetyZoneOutline);
        SetPixel(image, high.x, y, kSafetyZoneOutline);
    }
}

}  // namespace vorix::maintenance
