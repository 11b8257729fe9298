#pragma once
// The device's stand-alone output correction, as the Setup Values preview draws it: the 16
// setup bytes (rotation, shift, size, pincushion, trapezoid, colour balance, safety zone and
// intensity, mirroring) applied to one point the way the device applies them. The geometry is
// single-precision floating point; the colour step is unsigned 32-bit integer arithmetic.
#include <array>
#include <cstdint>

namespace vorix::maintenance {

inline constexpr int kSetupBlockSize = 64;
// The bytes of the block the page edits; the rest go back to the device unchanged.
inline constexpr int kSetupValueCount = 16;

using SetupBlock = std::array<uint8_t, kSetupBlockSize>;

// Neutral values of bytes 0..15 ("Reset").
inline constexpr std::array<uint8_t, kSetupValueCount> kNeutralSetupValues = {
    0, 0, 128, 128, 0, 0, 128, 128, 128, 128, 0, 0, 0, 0, 0, 0};

// Fixed-point sine of a 16-bit angle (65,536 = full turn), 32,768 = 1.0, interpolated in a
// quarter-wave table of 257 entries as the device does it.
int32_t Sin16(uint16_t angle);
int32_t Cos16(uint16_t angle);
// Entry i of that table (0..256).
uint16_t SineTableEntry(int index);

// The safety zone in corrected coordinates: the -1..1 square with one edge moved inward by the
// Safety Zone byte; each quarter of its range picks the edge. Edges belong to the zone.
struct SafetyZoneEdges {
    float lowX = -1.0f;
    float highX = 1.0f;
    float lowY = -1.0f;
    float highY = 1.0f;
};
SafetyZoneEdges SafetyZone(uint8_t value);

struct SetupColour {
    uint32_t r = 0;  // 16-bit channels, 255 = full
    uint32_t g = 0;
    uint32_t b = 0;
};

struct CorrectedPoint {
    float x = 0;
    float y = 0;
    SetupColour colour;
};

// One point (x, y in -1..1) and colour through the correction of block.
CorrectedPoint GeometricCorrection(const SetupBlock& block, float x, float y, SetupColour colour);

}  // namespace vorix::maintenance
