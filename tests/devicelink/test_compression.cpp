#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "devicelink/DeviceTable.h"
#include "devicelink/PointCompression.h"

namespace vorix {
namespace {

// The raw coordinate that goes out as the 12-bit value v after inversion.
constexpr uint16_t Raw(uint16_t v) {
    return static_cast<uint16_t>(0xFFFF - 16 * v);
}

LaserPoint At(uint16_t xOut, uint16_t yOut, uint16_t red = 0, uint16_t green = 0,
              uint16_t blue = 0) {
    LaserPoint point;
    point.x = Raw(xOut);
    point.y = Raw(yOut);
    point.red = red;
    point.green = green;
    point.blue = blue;
    return point;
}

constexpr CompressionTarget kKind1{1, -1};
constexpr CompressionTarget kKind2{2, -1};

class Compression : public ::testing::Test {
  protected:
    // 131,072-byte area pre-filled with a marker so writes past the budget show.
    std::unique_ptr<CompressedFrame> area = std::make_unique<CompressedFrame>();
    void SetUp() override { std::memset(area->data, 0xEE, sizeof area->data); }

    std::vector<uint8_t> Compress(const CompressionTarget& target,
                                  const std::vector<LaserPoint>& points, int formRequest = 0) {
        const uint32_t length = CompressPointsFor(
            target, points.data(), *area, static_cast<uint32_t>(points.size()), 30000, formRequest);
        EXPECT_EQ(length, area->byteCount);
        EXPECT_LT(length, kCompressionBudget);
        EXPECT_EQ(area->data[kCompressionBudget], 0xEE) << "wrote past the budget";
        return std::vector<uint8_t>(area->data, area->data + length);
    }
};

TEST_F(Compression, FirstPointIsCompleteAndARepeatedPointTakesTwoBytes) {
    const LaserPoint first = [] {
        LaserPoint p = At(0x123, 0x456, 0xFFFF, 10 * 512, 511);
        p.channel[0] = 1024;   // intensity
        p.channel[1] = 40000;  // user colour 1: not sent by a first-generation device
        return p;
    }();
    const uint8_t expected[] = {
        0x3F,                 // flags: absolute position, red, green, blue, channel 4
        0x23, 0x56, 0x41,     // X' low, Y' low, X' high | Y' high << 4
        127,  10,   0,    2,  // red, green, blue, channel 4 (value / 512)
        0x00, 0x00,           // same point again: dx form with dx 0, no colours
    };
    EXPECT_EQ(Compress(kKind1, {first, first}), std::vector<uint8_t>(expected, std::end(expected)));
    EXPECT_EQ(area->form, 1u);
    EXPECT_EQ(area->pointCount, 2u);
    EXPECT_EQ(area->pointsPerSecond, 30000u);
}

TEST_F(Compression, PositionFormFollowsTheDeltas) {
    struct Case {
        int dx;
        int dy;
        std::vector<uint8_t> second;  // bytes of the second point
    };
    // From X' = Y' = 0x100.
    const Case cases[] = {
        {0, 0, {0x00, 0x00}},
        {5, 0, {0x00, 0x05}},
        {-128, 0, {0x00, 0x80}},
        {127, 0, {0x00, 0x7F}},
        {0, -3, {0x01, 0xFD}},
        {0, 127, {0x01, 0x7F}},
        {3, -4, {0x02, 0x03, 0xFC}},
        {-128, 127, {0x02, 0x80, 0x7F}},
        {200, 0, {0x03, 0xC8, 0x00, 0x11}},   // X' 0x1C8
        {128, 0, {0x03, 0x80, 0x00, 0x11}},   // one past a signed byte
        {0, -129, {0x03, 0x00, 0x7F, 0x01}},  // Y' 0x07F
        {5, -200, {0x03, 0x05, 0x38, 0x01}},  // X' 0x105, Y' 0x038
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> bytes = Compress(
            kKind1, {At(0x100, 0x100),
                     At(static_cast<uint16_t>(0x100 + c.dx), static_cast<uint16_t>(0x100 + c.dy))});
        ASSERT_EQ(bytes.size(), 8 + c.second.size()) << c.dx << "," << c.dy;
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 8, bytes.end()), c.second)
            << c.dx << "," << c.dy;
    }
}

TEST_F(Compression, CoordinatesAreInvertedAndReducedTo12Bits) {
    struct Case {
        uint16_t x;
        uint16_t y;
        uint8_t bytes[3];
    };
    const Case cases[] = {
        {0x8000, 0x8000, {0xFF, 0xFF, 0x77}},  // centre: 0x7FF
        {0x0000, 0xFFFF, {0xFF, 0x00, 0x0F}},  // X' 0xFFF, Y' 0
        {0x000F, 0x0010, {0xFF, 0xFE, 0xFF}},  // X' 0xFFF, Y' 0xFFE
    };
    for (const Case& c : cases) {
        LaserPoint point;
        point.x = c.x;
        point.y = c.y;
        const std::vector<uint8_t> bytes = Compress(kKind1, {point}, kCompressFullOnly);
        ASSERT_EQ(bytes.size(), 7u);
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 3),
                  std::vector<uint8_t>(c.bytes, c.bytes + 3))
            << std::hex << c.x << " " << c.y;
    }
}

TEST_F(Compression, ColoursAreDividedPerGenerationAndSentOnlyWhenTheyChange) {
    // Second point: red changes below the divisor, green changes, blue stays.
    struct Case {
        CompressionTarget target;
        uint16_t firstRed;
        uint16_t secondRed;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {kKind1,
         0xFFFF,
         0xFFFF - 511,
         {0x3F, 0, 0, 0, 127, 0, 0, 0,  // first point: red 127
          0x08, 0x00, 4}},              // green 2048 / 512, red unchanged at 127
        {kKind2,
         0xFFFF,
         0xFFFF - 255,
         {0xFF, 0, 0, 0, 255, 0, 0, 0, 0, 0,  // first point: red 255, channels 4 to 6
          0x08, 0x00, 8}},                    // green 2048 / 256
        {kKind1,
         511,
         512,
         {0x3F, 0, 0, 0, 0, 0, 0, 0,  // 511 / 512 = 0
          0x0C, 0x00, 1, 4}},         // 512 / 512 = 1: red and green
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> bytes =
            Compress(c.target, {At(0, 0, c.firstRed), At(0, 0, c.secondRed, 2048)});
        EXPECT_EQ(bytes, c.bytes) << int(c.target.hardwareKind) << " " << c.secondRed;
    }
}

TEST_F(Compression, ExtraChannelsFollowHardwareIdAndGeneration) {
    LaserPoint point = At(0xFFF, 0xFFF, 1 << 10, 2 << 10, 3 << 10);
    for (uint16_t k = 0; k < 4; ++k) {
        point.channel[k] = static_cast<uint16_t>((4 + k) << 10);  // offsets 10, 12, 14, 16
    }
    struct Case {
        CompressionTarget target;
        std::vector<uint8_t> full;   // colour bytes of the full form
        std::vector<uint8_t> delta;  // flags and colour bytes of the first delta point
    };
    const Case cases[] = {
        {{1, -1}, {2, 4, 6, 8}, {0x3F, 2, 4, 6, 8}},                      // intensity only
        {{2, -1}, {4, 8, 12, 16, 20, 24}, {0xFF, 4, 8, 12, 16, 20, 24}},  // offsets 10-14
        {{2, 5}, {4, 8, 12, 20, 24, 28}, {0xFF, 4, 8, 12, 20, 24, 28}},   // offsets 12-16
        {{1, 5}, {2, 4, 6, 10, 12, 14}, {0xFF, 2, 4, 6, 10, 12, 14}},     // HardwareId 5 rules
        {{3, 4}, {2, 4, 6, 8}, {0x3F, 2, 4, 6, 8}},  // unknown generation packs like the first
    };
    for (const Case& c : cases) {
        const std::string name =
            std::to_string(c.target.hardwareKind) + "/" + std::to_string(c.target.hardwareId);
        std::vector<uint8_t> full = {0xFF, 0xFF, 0xFF};
        full.insert(full.end(), c.full.begin(), c.full.end());
        EXPECT_EQ(Compress(c.target, {point}, kCompressFullOnly), full) << name;
        EXPECT_EQ(area->form, 0u);

        std::vector<uint8_t> delta = {c.delta[0], 0xFF, 0xFF, 0xFF};
        delta.insert(delta.end(), c.delta.begin() + 1, c.delta.end());
        delta.insert(delta.end(), {0x00, 0x00});
        EXPECT_EQ(Compress(c.target, {point, point}), delta) << name;
        EXPECT_EQ(area->form, 1u) << name;
    }
}

TEST_F(Compression, FullFormReplacesADeltaFormLongerThanBytesPerPointTimesCount) {
    // Both points absolute; the second changes two or three colours (14 or 15 bytes of delta
    // form against 7 x 2 of full form).
    const LaserPoint first = At(0x000, 0x000);
    const LaserPoint twoColours = At(0x800, 0x000, 512, 1024);
    const LaserPoint threeColours = At(0x800, 0x000, 512, 1024, 1536);
    const uint8_t deltaKept[] = {
        0x3F, 0x00, 0x00, 0x00, 0, 0, 0, 0,  // first point
        0x0F, 0x00, 0x00, 0x08, 1, 2,        // absolute, red and green: 14 bytes in all
    };
    EXPECT_EQ(Compress(kKind1, {first, twoColours}),
              std::vector<uint8_t>(deltaKept, std::end(deltaKept)));
    EXPECT_EQ(area->form, 1u);

    const uint8_t fullForm[] = {
        0x00, 0x00, 0x00, 0, 0, 0, 0,  // first point
        0x00, 0x00, 0x08, 1, 2, 3, 0,  // X' 0x800
    };
    EXPECT_EQ(Compress(kKind1, {first, threeColours}),
              std::vector<uint8_t>(fullForm, std::end(fullForm)));
    EXPECT_EQ(area->form, 0u);
    EXPECT_EQ(area->pointCount, 2u);
}

// Points that never repeat a position or colour: every delta point is as long as it gets.
std::vector<LaserPoint> Jumping(size_t count) {
    std::vector<LaserPoint> points(count);
    for (size_t i = 0; i < count; ++i) {
        const uint16_t odd = static_cast<uint16_t>(i % 2);
        points[i] = At(odd ? 0xF00 : 0x000, odd ? 0x000 : 0xF00, odd ? 0xFFFF : 0, odd ? 0 : 0xFFFF,
                       odd ? 0xFFFF : 0);
        for (uint16_t& channel : points[i].channel) {
            channel = odd ? 0 : 0xFFFF;
        }
    }
    return points;
}

TEST_F(Compression, FrameBeyondTheBudgetIsCutShortInDeltaForm) {
    struct Case {
        CompressionTarget target;
        uint32_t points;  // packed before the output reaches budget - b - 1
    };
    // Kind 1: 8 bytes a point while the output is below 32,760; kind 2: 10 bytes below 32,758.
    const Case cases[] = {{kKind1, 4095}, {kKind2, 3276}};
    for (const Case& c : cases) {
        const std::vector<uint8_t> bytes = Compress(c.target, Jumping(10000));
        EXPECT_EQ(area->form, 1u);
        EXPECT_EQ(area->pointCount, c.points);
        EXPECT_EQ(bytes.size(), 32760u);
    }
}

TEST_F(Compression, FullFormCarriesAtMost32760BytesOfPoints) {
    struct Case {
        CompressionTarget target;
        uint32_t points;
    };
    const Case cases[] = {{kKind1, 4680}, {kKind2, 3640}, {{1, 5}, 3640}};
    for (const Case& c : cases) {
        const std::vector<uint8_t> bytes = Compress(c.target, Jumping(10000), kCompressFullOnly);
        EXPECT_EQ(area->form, 0u);
        EXPECT_EQ(area->pointCount, c.points);
        EXPECT_EQ(bytes.size(), c.points * FullFormBytesPerPoint(c.target));
    }
    // A frame whose delta form is longer than its full form goes out whole in full form.
    Compress(kKind1, Jumping(4000));
    EXPECT_EQ(area->form, 0u);
    EXPECT_EQ(area->pointCount, 4000u);
}

TEST_F(Compression, SlotSuppliesHardwareKindAndHardwareId) {
    InitDeviceLink();
    ResetSlot(4);
    DeviceSlot& slot = Devices().slots[4];
    slot.device.hardwareKind = 2;
    slot.device.info.hardwareId = 5;
    LaserPoint point = At(0, 0);
    point.channel[0] = 0xFFFF;  // not sent on HardwareId 5
    point.channel[3] = 0xFFFF;
    EXPECT_EQ(CompressPoints(4, &point, *area, 1, 1000, kCompressFullOnly), 9u);
    const uint8_t expected[] = {0, 0, 0, 0, 0, 0, 0, 0, 255};
    EXPECT_EQ(std::memcmp(area->data, expected, sizeof expected), 0);
    EXPECT_EQ(CompressPoints(16, &point, *area, 1, 1000, 0), 0u);
}

}  // namespace
}  // namespace vorix
