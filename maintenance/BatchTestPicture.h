#pragma once
// The picture a freshly programmed device shows at the end of the programming station's test:
// 1,943 points kept packed in 6 bytes each (12-bit X and Y sharing byte 2, then red, green,
// blue bytes).
#include <array>
#include <cstddef>
#include <cstdint>

#include "devicelink/LaserPoint.h"

namespace vorix::maintenance {

inline constexpr size_t kTestPicturePoints = 1943;
inline constexpr size_t kPackedPointBytes = 6;
inline constexpr uint32_t kTestPicturePointsPerSecond = 25000;

// The packed picture: a square frame, its diagonals and a circle, each in its own colour.
const std::array<uint8_t, kTestPicturePoints * kPackedPointBytes>& PackedTestPicture();

// X = byte 0 | (byte 2 & 0x0F) << 8, Y = byte 1 | (byte 2 & 0xF0) << 4, both shifted left by
// 4; colours shifted left by 8; the other channels 0.
LaserPoint UnpackTestPoint(const uint8_t* packed6);

// The whole picture unpacked into points (kTestPicturePoints of them).
void UnpackTestPicture(LaserPoint* points);

}  // namespace vorix::maintenance
