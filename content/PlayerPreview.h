#pragma once
// The Player page's preview of projector 1's frame, drawn into a plain image that the page only
// shows: black, and the frame's beam path where it is lit.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "devicelink/LaserPoint.h"

namespace vorix::content {

// 0x00RRGGBB pixels, row by row.
struct PlayerPreviewImage {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;

    void Resize(int w, int h) {
        width = w;
        height = h;
        pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
    }
    uint32_t At(int x, int y) const {
        return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    }
};

// The pixel of a point: X 0..65,535 from left to right, Y from the top down (as the devices
// take it, and the recorder's preview draws it), full scale to the image's edges.
int PreviewColumn(uint16_t x, int width);
int PreviewRow(uint16_t y, int height);

// Black, then the frame: the beam's way to each lit point drawn in that point's colour (8 bits
// of each 16), a lit point alone as a dot; the way to a dark point is not drawn. Allocates
// nothing.
void DrawPlayerPreview(const LaserPoint* points, size_t count, PlayerPreviewImage& image);

}  // namespace vorix::content
