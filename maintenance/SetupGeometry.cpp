/*
 * Computes where the device's output correction puts a point and what colour it gets there.
 * GeometricCorrection rotates, scales and mirrors, shifts, bends and then skews the point; the
 * result decides whether the safety zone dims the colour. The steps build on one another, so their
 * order is part of the result. The sine functions fold a full turn onto one quarter-wave table.
 */
#include "maintenance/SetupGeometry.h"

#include <cmath>

namespace vorix::maintenance {
namespace {

// Quarter sine wave: round(32768 sin(i pi / 512)) for i below 256; the last entry is the
// device's 32770, so that cos16(0) comes out as 32769.
std::array<uint16_t, 257> BuildSineTable() {
    std::array<uint16_t, 257> table{};
    for (int i = 0; i < 256; ++i) {
        table[i] = static_cast<uint16_t>(std::lround(32768.0 * std::sin(i * M_PI / 512.0)));
    }
    table[256] = 32770;
    return table;
}

const std::array<uint16_t, 257>& SineTable() {
    static const std::array<uint16_t, 257> table = BuildSineTable();
    return table;
}

// Takes a quarter-turn angle, 0 to 0x3FFF: the upper bits pick the entry, the lower six the weight
// of the next one. For u = 100 that is entry 1 with fraction 36: (201 * 28 + 402 * 36) >> 6 = 314.
// Index 255 reads entry 256, hence the extra entry.
int32_t Interpolate(uint32_t u) {
    const auto& table = SineTable();
    const uint32_t index = u >> 6;
    const uint32_t fraction = u & 63u;
    return static_cast<int32_t>((table[index] * (64u - fraction) + table[index + 1] * fraction) >>
                                6);
}

// The factor of a pincushion or trapezoid byte: steeper on the pulling side.
float PincushionFactor(uint8_t value) {
    // 128 is neutral; 0 gives 1.0 and 255 gives about -0.496.
    const int delta = 128 - value;
    return delta >= 0 ? static_cast<float>(delta) * 0.0078125f
                      : static_cast<float>(delta) * 0.00390625f;
}

// The divisor keeps a reference point in place: for a positive factor the corner (radius 1), for a
// negative one the middle of an edge (radius 0.5). With factor 1 the middle of an edge moves from
// 1 to 1.5 / 2 = 0.75.
float Pincushion(float value, float factor, float radius) {
    const float divisor = factor >= 0.0f ? 1.0f + factor : 1.0f + 0.5f * factor;
    return value * (factor * radius + 1.0f) / divisor;
}

// 256 (untouched) for 0, else 255 - value.
uint32_t ReductionFactor(uint8_t value) {
    return value == 0 ? 256u : 255u - value;
}

}  // namespace

// One step moves the chosen edge by 1/32: 32 puts lowY at 0, 96 puts highY at 0. The values 0, 64,
// 128 and 192 leave the full square.
SafetyZoneEdges SafetyZone(uint8_t value) {
    SafetyZoneEdges zone;
    if (value < 64) {
        zone.lowY = static_cast<float>(value) * 0.03125f - 1.0f;
    } else if (value < 128) {
        zone.highY = static_cast<float>(128 - value) * 0.03125f - 1.0f;
    } else if (value < 192) {
        zone.lowX = static_cast<float>(value - 128) * 0.03125f - 1.0f;
    } else {
        zone.highX = static_cast<float>(256 - value) * 0.03125f - 1.0f;
    }
    return zone;
}

// An index outside the table throws std::out_of_range; a negative one becomes a huge size_t and
// does too.
uint16_t SineTableEntry(int index) {
    return SineTable().at(static_cast<size_t>(index));
}

int32_t Sin16(uint16_t angle) {
    if (angle < 0x4000) {
        return Interpolate(angle);
    }
    if (angle < 0x8000) {
        // The falling quarter reads the table backwards: 0x4000 becomes 0x3FFF and yields 32769.
        return Interpolate(0x7FFFu - angle);
    }
    if (angle < 0xC000) {
        return -Interpolate(angle - 0x8000u);
    }
    return -Interpolate(0xFFFFu - angle);
}

int32_t Cos16(uint16_t angle) {
    // The cast wraps past a full turn, so 0xC000 becomes angle 0.
    return Sin16(static_cast<uint16_t>(angle + 0x4000u));
}

CorrectedPoint GeometricCorrection(const SetupBlock& block, float x, float y, SetupColour colour) {
    const auto angle = static_cast<uint16_t>(block[0] * 256 + block[1]);
    const float s = static_cast<float>(Sin16(angle)) / 32768.0f;
    const float c = static_cast<float>(Cos16(angle)) / 32768.0f;

    const float sx = 2.0f - static_cast<float>(block[2]) * 0.015625f;
    const float sy = 2.0f - static_cast<float>(block[3]) * 0.015625f;

    float kx = 1.0f - static_cast<float>(block[4]) / 255.0f;
    float ky = 1.0f - static_cast<float>(block[5]) / 255.0f;
    if ((block[15] & 0x40) != 0) {
        kx = -kx;
    }
    if ((block[15] & 0x80) != 0) {
        ky = -ky;
    }

    const float px = PincushionFactor(block[6]);
    const float py = PincushionFactor(block[7]);
    const float tx = 0.5f - static_cast<float>(block[8]) * 0.00390625f;
    const float ty = 0.5f - static_cast<float>(block[9]) * 0.00390625f;

    float X = sx + kx * (x * c + y * s);
    // The y term is subtracted, so without rotation or mirroring Y is -y.
    float Y = sy + ky * (x * s - y * c);

    // One radius for both axes, taken before either is bent.
    const float radius = (X * X + Y * Y) * 0.5f;
    X = Pincushion(X, px, radius);
    Y = Pincushion(Y, py, radius);

    // Both lines read the bent X and Y; reusing outX in the second would change the skew.
    const float outX = (Y * tx + 1.0f) * X;
    const float outY = (X * ty + 1.0f) * Y;

    const SafetyZoneEdges zone = SafetyZone(block[13]);
    const bool inside =
        outX >= zone.lowX && outX <= zone.highX && outY >= zone.lowY && outY <= zone.highY;
    const uint32_t intensity = inside ? 256u : ReductionFactor(block[14]);

    CorrectedPoint result;
    result.x = outX;
    result.y = outY;
    // Two untouched factors of 256 cancel the shift, so 255 stays 255. A balance byte of 128 gives
    // 255 * 256 * 127 >> 16 = 126.
    result.colour.r = (colour.r * intensity * ReductionFactor(block[10])) >> 16;
    result.colour.g = (colour.g * intensity * ReductionFactor(block[11])) >> 16;
    result.colour.b = (colour.b * intensity * ReductionFactor(block[12])) >> 16;
    return result;
}

}  // namespace vorix::maintenance
