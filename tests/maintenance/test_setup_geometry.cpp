#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "maintenance/SetupGeometry.h"
#include "maintenance/SetupPreview.h"

namespace vorix::maintenance {
namespace {

// cos16(0) / 32768: the table's last entry (32770) makes the neutral scale slightly above 1.
constexpr double kC = 32769.0 / 32768.0;
constexpr SetupColour kWhite{255, 255, 255};
constexpr uint32_t kWhiteValue = 255u + 256u * 255u + 65536u * 255u;

SetupBlock Neutral() {
    SetupBlock block{};
    for (int i = 0; i < kSetupValueCount; ++i) {
        block[i] = kNeutralSetupValues[i];
    }
    return block;
}

TEST(SetupGeometry, SineTableAndInterpolation) {
    EXPECT_EQ(SineTableEntry(0), 0);
    EXPECT_EQ(SineTableEntry(1), 201);      // 32768 sin(pi/512) = 201.06
    EXPECT_EQ(SineTableEntry(128), 23170);  // 32768 sin(pi/4) = 23170.48
    EXPECT_EQ(SineTableEntry(255), 32767);
    EXPECT_EQ(SineTableEntry(256), 32770);

    struct Case {
        uint16_t angle;
        int32_t sine;
        int32_t cosine;
    };
    const std::vector<Case> cases = {
        {0x0000, 0, 32769},      // cos: (T[255] + 63 T[256]) >> 6 = 2097277 >> 6
        {0x0020, 100, 32768},    // sin: (32 T[0] + 32 T[1]) >> 6; cos: (33 T[255] + 31 T[256]) >> 6
        {0x2000, 23170, 23167},  // sin: entry 128; cos: (T[127] + 63 T[128]) >> 6
        {0x4000, 32769, 0},      // a quarter turn
        {0x8000, 0, -32769},     // half a turn: the negative half starts at -T[0]
        {0xC000, -32769, 0},     // three quarters
        // Not a mirror of 0x0020: the falling quarters count from 0xFFFF, one step short.
        {0xFFE0, -97, 32768},  // -((31 T[1]) >> 6); cos: (T[255] + T[256]) / 2
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        EXPECT_EQ(Sin16(c.angle), c.sine);
        EXPECT_EQ(Cos16(c.angle), c.cosine);
    }
}

TEST(SetupGeometry, NeutralBlockScalesByCAndFlipsY) {
    const SetupBlock block = Neutral();
    const std::vector<std::pair<float, float>> points = {
        {0.5f, 0.25f}, {-1.0f, 1.0f}, {0.3f, -0.7f}, {0.0f, 0.0f}};
    for (const auto& [x, y] : points) {
        SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
        const CorrectedPoint p = GeometricCorrection(block, x, y, kWhite);
        EXPECT_NEAR(p.x, kC * x, 1e-6);
        EXPECT_NEAR(p.y, -kC * y, 1e-6);
        EXPECT_EQ(p.colour.r, 255u);
        EXPECT_EQ(p.colour.g, 255u);
        EXPECT_EQ(p.colour.b, 255u);
    }
}

// One byte changed from neutral at a time; expected values worked out by hand from c.
TEST(SetupGeometry, EachValueMovesThePointAsTheDeviceDoes) {
    struct Case {
        const char* what;
        int byte;
        uint8_t value;
        float x, y;
        double wantX, wantY;
    };
    const std::vector<Case> cases = {
        // Rotation 64/0 = angle 0x4000: s = 32769/32768, c = 0, so (x, y) -> (s y, s x).
        {"rotation quarter", 0, 64, 0.5f, 0.25f, 0.25 * kC, 0.5 * kC},
        // Shift X 0: sx = 2.0; with no pincushion the point just moves.
        {"shift x 0", 2, 0, 0.0f, 0.0f, 2.0, 0.0},
        // Shift Y 255: sy = 2 - 255/64 = -1.984375.
        {"shift y 255", 3, 255, 0.0f, 0.0f, 0.0, -1.984375},
        // Size X 255: kx = 0.
        {"size x 255", 4, 255, 0.7f, 0.5f, 0.0, -0.5 * kC},
        // Size Y 51: ky = 1 - 51/255 = 0.8.
        {"size y 51", 5, 51, 0.0f, 0.5f, 0.0, -0.4 * kC},
        // Pincushion X 0: px = 1; X = 0.5c, R = X^2 / 2, X (R + 1) / 2.
        {"pincushion x 0", 6, 0, 0.5f, 0.0f, 0.28126049050, 0.0},
        // Pincushion X 255: px = -127/256 = -0.49609375, divided by 1 - px/2 = 0.751953125.
        {"pincushion x 255", 6, 255, 0.5f, 0.0f, 0.62371781573, 0.0},
        // Trapezoid X 0: tx = 0.5; X' = (Y 0.5 + 1) X with X = Y = 0.5c.
        {"trapezoid x 0", 8, 0, 0.5f, -0.5f, 0.62502288830, 0.5 * kC},
        // Mirror horizontally (bit 6) and vertically (bit 7).
        {"mirror x", 15, 0x40, 0.5f, 0.25f, -0.5 * kC, -0.25 * kC},
        {"mirror y", 15, 0x80, 0.5f, 0.25f, 0.5 * kC, 0.25 * kC},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetupBlock block = Neutral();
        block[c.byte] = c.value;
        const CorrectedPoint p = GeometricCorrection(block, c.x, c.y, kWhite);
        EXPECT_NEAR(p.x, c.wantX, 2e-6);
        EXPECT_NEAR(p.y, c.wantY, 2e-6);
    }
}

TEST(SetupGeometry, ColourFollowsBalanceAndSafetyZone) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, uint8_t>> bytes;
        float x, y;
        SetupColour want;
    };
    const std::vector<Case> cases = {
        // Balance 1 is a visible drop: 255 * 256 * 254 >> 16 = 253; 0 leaves 255; 255 is off.
        {"balance r 1", {{10, 1}}, 0.0f, 0.0f, {253, 255, 255}},
        {"balance g 255", {{11, 255}}, 0.0f, 0.0f, {255, 0, 255}},
        {"balance b 128", {{12, 128}}, 0.0f, 0.0f, {255, 255, 126}},  // 255 * 256 * 127 >> 16
        // Safety Zone 32: lower Y edge at 0. y = 0.5 lands at Y' = -0.5c, outside: black.
        {"zone 32 outside", {{13, 32}, {14, 255}}, 0.0f, 0.5f, {0, 0, 0}},
        {"zone 32 inside", {{13, 32}, {14, 255}}, 0.0f, -0.5f, {255, 255, 255}},
        {"zone 32 on the edge", {{13, 32}, {14, 255}}, 0.0f, 0.0f, {255, 255, 255}},
        // Intensity 100 outside: L = 155, 255 * 155 * 256 >> 16 = 154.
        {"zone 32 intensity 100", {{13, 32}, {14, 100}}, 0.0f, 0.5f, {154, 154, 154}},
        // Intensity 0 leaves everything at full even outside the zone.
        {"zone 32 intensity 0", {{13, 32}}, 0.0f, 0.5f, {255, 255, 255}},
        // 64..127 move the upper Y edge: 96 puts it at 0.
        {"zone 96 above", {{13, 96}, {14, 255}}, 0.0f, -0.5f, {0, 0, 0}},
        {"zone 96 below", {{13, 96}, {14, 255}}, 0.0f, 0.5f, {255, 255, 255}},
        // 128..191 move the lower X edge, 192..255 the upper one.
        {"zone 160 left", {{13, 160}, {14, 255}}, -0.5f, 0.0f, {0, 0, 0}},
        {"zone 160 right", {{13, 160}, {14, 255}}, 0.5f, 0.0f, {255, 255, 255}},
        {"zone 224 right", {{13, 224}, {14, 255}}, 0.5f, 0.0f, {0, 0, 0}},
        {"zone 224 left", {{13, 224}, {14, 255}}, -0.5f, 0.0f, {255, 255, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetupBlock block = Neutral();
        for (const auto& [index, value] : c.bytes) {
            block[index] = value;
        }
        const CorrectedPoint p = GeometricCorrection(block, c.x, c.y, kWhite);
        EXPECT_EQ(p.colour.r, c.want.r);
        EXPECT_EQ(p.colour.g, c.want.g);
        EXPECT_EQ(p.colour.b, c.want.b);
    }
    // 65535 * 256 * 256 still fits in 32 bits.
    const CorrectedPoint wide = GeometricCorrection(Neutral(), 0, 0, {65535, 65535, 65535});
    EXPECT_EQ(wide.colour.r, 65535u);
}

TEST(SetupPreview, NeutralGridLandsOnKnownPixels) {
    // 206 x 106: hx = 100, hy = 50, so the centre is (103, 53).
    PreviewImage image(206, 106);
    image.pixels.assign(image.pixels.size(), 0x123456u);  // drawing starts by blackening
    DrawSetupPreview(Neutral(), image);

    struct Case {
        int x, y;
        uint32_t value;
    };
    const std::vector<Case> cases = {
        {103, 53, kWhiteValue},  // centre: middle lines cross
        {3, 3, kWhiteValue},     // (-1, 1): X = -c -> trunc(-100.003) = -100; Y = -c
        {3, 103, kWhiteValue},   // (-1, -1)
        {6, 101, kWhiteValue},   // diagonal j = 0: trunc(-97.503) = -97, trunc(48.75) = 48
        {4, 53, 0u},             // between two points of the middle line (2 pixels apart)
        {50, 30, 0u},            // inside a grid cell
        {205, 105, 0u},          // corner beyond x = 0.96 (the last of 50 points)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        EXPECT_EQ(image.At(c.x, c.y), c.value);
    }
    for (const uint32_t pixel : image.pixels) {
        ASSERT_TRUE(pixel == 0u || pixel == kWhiteValue);
    }
}

TEST(SetupPreview, ColourValueHasRedInTheLowByte) {
    SetupBlock block = Neutral();
    block[10] = 1;    // red 253
    block[13] = 32;   // lower Y edge at 0: the upper half of the image is outside
    block[14] = 100;  // outside: 154 of each, red 253 -> 255 * 155 * 254 >> 16 = 153
    PreviewImage image(206, 106);
    DrawSetupPreview(block, image);
    const uint32_t inside = 253u + 256u * 255u + 65536u * 255u;
    const uint32_t outside = 153u + 256u * 154u + 65536u * 154u;
    EXPECT_EQ(image.At(103, 69), inside);    // (0, -1/3): Y' = c / 3
    EXPECT_EQ(image.At(103, 3), outside);    // (0, 1): Y' = -c, below 0
    EXPECT_EQ(image.At(103, 103), outside);  // (0, -1): Y' = c lies just beyond the upper edge
}

TEST(SetupPreview, PointsOffTheImageAreDropped) {
    SetupBlock block = Neutral();
    block[2] = 0;  // shifted right by 2: most of the grid leaves the image
    PreviewImage image(46, 46);
    DrawSetupPreview(block, image);
    EXPECT_EQ(PreviewPosition(46, 46, 2.0f, 0.0f).x, 63);
    EXPECT_EQ(image.At(43, 23), kWhiteValue);  // x = -1 + 2 = 1: trunc(20.0006) + 23
}

}  // namespace
}  // namespace vorix::maintenance
