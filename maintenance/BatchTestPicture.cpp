/*
 * Draws a fixed test picture once, keeps it in packed form and expands it on request. Build lays
 * the shapes down one after another through Put, with a running index that has to end exactly at
 * kTestPicturePoints. PackedTestPicture holds the single shared copy, and UnpackTestPicture walks
 * it in 6-byte steps through UnpackTestPoint, which reverses the byte layout Put writes.
 */
#include "maintenance/BatchTestPicture.h"

#include <cmath>
#include <numbers>

namespace vorix::maintenance {
namespace {

using Packed = std::array<uint8_t, kTestPicturePoints * kPackedPointBytes>;

// Coordinates run from 0.0 to 1.0. A larger value would need more than 12 bits and spill from X
// into the half of byte 2 that belongs to Y.
void Put(Packed& packed, size_t index, double x, double y, uint8_t r, uint8_t g, uint8_t b) {
    const auto x12 = static_cast<uint16_t>(std::lround(x * 4095.0));
    const auto y12 = static_cast<uint16_t>(std::lround(y * 4095.0));
    uint8_t* p = packed.data() + index * kPackedPointBytes;
    p[0] = static_cast<uint8_t>(x12 & 0xFF);
    p[1] = static_cast<uint8_t>(y12 & 0xFF);
    // The low half carries the top bits of X, the high half those of Y: X 0xABC and Y 0x123 become
    // the bytes BC, 23, 1A.
    p[2] = static_cast<uint8_t>((x12 >> 8) | ((y12 >> 8) << 4));
    p[3] = r;
    p[4] = g;
    p[5] = b;
}

Packed Build() {
    Packed packed{};
    constexpr double kLow = 0.1;
    constexpr double kHigh = 0.9;
    size_t n = 0;
    // A white square frame, 4 x 200 points, corner to corner.
    const double corners[5][2] = {
        {kLow, kLow}, {kHigh, kLow}, {kHigh, kHigh}, {kLow, kHigh}, {kLow, kLow}};
    for (int side = 0; side < 4; ++side) {
        for (int i = 0; i < 200; ++i, ++n) {
            // Dividing by 200, not 199, stops each side one step before its corner, which the next
            // side then supplies at t = 0, so no corner is doubled.
            const double t = i / 200.0;
            Put(packed, n, corners[side][0] + t * (corners[side + 1][0] - corners[side][0]),
                corners[side][1] + t * (corners[side + 1][1] - corners[side][1]), 255, 255, 255);
        }
    }
    // The red diagonal to the opposite corner and the green one back across, 2 x 300 points.
    for (int i = 0; i < 300; ++i, ++n) {
        // Dividing by 299 puts a point on both ends: i = 0 gives 0.1 and i = 299 gives 0.9.
        const double t = i / 299.0;
        Put(packed, n, kLow + t * (kHigh - kLow), kLow + t * (kHigh - kLow), 255, 0, 0);
    }
    for (int i = 0; i < 300; ++i, ++n) {
        const double t = i / 299.0;
        Put(packed, n, kHigh - t * (kHigh - kLow), kLow + t * (kHigh - kLow), 0, 255, 0);
    }
    // A blue circle with the remaining points, closed on itself.
    const size_t circle = kTestPicturePoints - n;
    // The shapes before take 800 + 600 = 1,400 points, which leaves 543 here. kTestPicturePoints
    // must not drop below 1,400, because those loops do not check for room.
    for (size_t i = 0; i < circle; ++i, ++n) {
        const double a = 2.0 * std::numbers::pi * static_cast<double>(i) / circle;
        Put(packed, n, 0.5 + 0.3 * std::cos(a), 0.5 + 0.3 * std::sin(a), 0, 0, 255);
    }
    return packed;
}

}  // namespace

const std::array<uint8_t, kTestPicturePoints * kPackedPointBytes>& PackedTestPicture() {
    // Built at the first call; the language makes this initialization happen once even when
    // several threads arrive together.
    static const Packed packed = Build();
    return packed;
}

LaserPoint UnpackTestPoint(const uint8_t* p) {
    LaserPoint point;
    const auto x = static_cast<uint16_t>(p[0] | ((p[2] & 0x0F) << 8));
    const auto y = static_cast<uint16_t>(p[1] | ((p[2] & 0xF0) << 4));
    // Full scale 4095 becomes 65520, not 65535, since the low four bits stay 0.
    point.x = static_cast<uint16_t>(x << 4);
    point.y = static_cast<uint16_t>(y << 4);
    point.red = static_cast<uint16_t>(p[3] << 8);
    point.green = static_cast<uint16_t>(p[4] << 8);
    point.blue = static_cast<uint16_t>(p[5] << 8);
    return point;
}

// The caller provides room for kTestPicturePoints elements.
void UnpackTestPicture(LaserPoint* points) {
    const auto& packed = PackedTestPicture();
    for (size_t i = 0; i < kTestPicturePoints; ++i) {
        points[i] = UnpackTestPoint(packed.data() + i * kPackedPointBytes);
    }
}

}  // namespace vorix::maintenance
