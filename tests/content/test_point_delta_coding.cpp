// The coded form of a frame against hand-built bytes, and decoding that never reads past the
// block.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "content/FrameBlock.h"
#include "content/PointDeltaCoding.h"

namespace vorix::content {
namespace {

// Checks the coded form of points against bytes written out by hand, in both directions, then by a
// round trip and with blocks cut short. A coded point is a flag byte followed by the fields that
// changed since the point before, so decoding must run from the first point on. The last test
// wraps such points in a frame block and checks its header, its offset in the store and the
// refusals for too little room or too few bytes.
LaserPoint Point(uint16_t x, uint16_t y, uint16_t r, uint16_t g, uint16_t b, uint16_t c0 = 0,
                 uint16_t c1 = 0, uint16_t c2 = 0) {
    LaserPoint p;
    p.x = x;
    p.y = y;
    p.red = r;
    p.green = g;
    p.blue = b;
    p.channel[0] = c0;
    p.channel[1] = c1;
    p.channel[2] = c2;
    return p;
}

// Reserves the worst case for each point, since the encoder is given no buffer size, and then
// shrinks to the length it returns.
std::vector<uint8_t> Encode(const std::vector<LaserPoint>& points) {
    std::vector<uint8_t> out(points.size() * kMaxCodedPointBytes);
    out.resize(EncodePointDeltas(points.data(), points.size(), out.data()));
    return out;
}

TEST(PointDeltaCoding, CodesOnlyTheFieldsThatChanged) {
    const std::vector<LaserPoint> points = {
        Point(0x1234, 0x5678, 0xAB00, 0xCD00, 0xEF00, 0x1100, 0x2200, 0x3300),
        // Same high bytes everywhere, X one step on: only X; low colour bytes do not count.
        Point(0x1235, 0x5678, 0xABFF, 0xCD01, 0xEF00, 0x1100, 0x2200, 0x3300),
        Point(0x1235, 0x0001, 0xAB00, 0xCD00, 0x0000, 0x1100, 0x2200, 0x4400),
        Point(0x1235, 0x0001, 0xAB00, 0xCD00, 0x0000, 0x1100, 0x2200, 0x4400),
    };
    // Flag bits from the lowest up are X, Y, red, green, blue, channels 0, 1 and 2. So 0x92 = 0x80
    // + 0x10 + 0x02 announces channel 2, blue and Y, and their bytes follow in field order, lowest
    // bit first. Positions take two bytes, high byte first; colours and channels take one.
    const std::vector<uint8_t> expected = {
        0xFF, 0x12, 0x34, 0x56, 0x78, 0xAB, 0xCD, 0xEF, 0x11, 0x22, 0x33,  // whole
        0x01, 0x12, 0x35,                                                  // X
        0x92, 0x00, 0x01, 0x00, 0x44,                                      // Y, blue, channel 2
        0x00,                                                              // nothing
    };
    EXPECT_EQ(Encode(points), expected);
}

TEST(PointDeltaCoding, DecodesHandBuiltBytesKeepingOmittedFields) {
    const std::vector<uint8_t> bytes = {
        0xFF, 0x80, 0x00, 0x7F, 0xFF, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60,  //
        0x0C, 0x99, 0x88,                                                  // red, green
        0x60, 0x01, 0x02,                                                  // channels 0, 1
    };
    std::vector<LaserPoint> out(3);
    ASSERT_TRUE(DecodePointDeltas(bytes.data(), bytes.size(), 3, out.data(), out.size()));
    // Includes channel 3 and the spare field, which have no flag bit and must come out as zero.
    const auto fields = [](const LaserPoint& p) {
        return std::vector<int>{p.x,          p.y,          p.red,        p.green,      p.blue,
                                p.channel[0], p.channel[1], p.channel[2], p.channel[3], p.spare};
    };
    EXPECT_EQ(fields(out[0]), (std::vector<int>{0x8000, 0x7FFF, 0x1000, 0x2000, 0x3000, 0x4000,
                                                0x5000, 0x6000, 0, 0}));
    EXPECT_EQ(fields(out[1]), (std::vector<int>{0x8000, 0x7FFF, 0x9900, 0x8800, 0x3000, 0x4000,
                                                0x5000, 0x6000, 0, 0}));
    EXPECT_EQ(fields(out[2]), (std::vector<int>{0x8000, 0x7FFF, 0x9900, 0x8800, 0x3000, 0x0100,
                                                0x0200, 0x6000, 0, 0}));
}

TEST(PointDeltaCoding, RoundTripKeepsPositionsAndHighBytes) {
    std::vector<LaserPoint> points;
    for (int i = 0; i < 500; ++i) {
        // The largest product, 499 * 7919 = 3,951,581, fits an int, and the cast then wraps it to
        // 16 bits, so positions jump over the whole range.
        const auto v = static_cast<uint16_t>(i * 7919);
        // Colours are multiples of 256 because low bytes are not coded and would not come back.
        // Red changes every 7 points, green at each point and channel 2 every 100, which varies
        // the flags.
        points.push_back(Point(v, static_cast<uint16_t>(v ^ 0x5555),
                               static_cast<uint16_t>(i / 7 << 8), static_cast<uint16_t>(i % 3 << 8),
                               0xFF00, 0, 0, static_cast<uint16_t>(i / 100 << 8)));
    }
    const std::vector<uint8_t> coded = Encode(points);
    std::vector<LaserPoint> out(points.size());
    ASSERT_TRUE(DecodePointDeltas(coded.data(), coded.size(), out.size(), out.data(), out.size()));
    for (size_t i = 0; i < points.size(); ++i) {
        EXPECT_EQ(std::memcmp(&points[i], &out[i], sizeof(LaserPoint)), 0) << i;
    }
}

TEST(PointDeltaCoding, RefusesBlocksShorterThanTheirCountAndCountsOverTheBuffer) {
    // A whole point of 11 bytes, then flags 0x03 with X and Y: 16 bytes for two points.
    const std::vector<uint8_t> whole = {0xFF, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0x03, 1, 2, 3, 4};
    std::vector<LaserPoint> out(4);
    // Runs from an empty block to one byte short, and copies each piece so that its buffer ends
    // where the data ends.
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        // Each cut ends inside the second point or the first: never decodes, never reads on.
        const std::vector<uint8_t> part(whole.begin(), whole.begin() + static_cast<long>(cut));
        EXPECT_FALSE(DecodePointDeltas(part.data(), part.size(), 2, out.data(), out.size())) << cut;
    }
    EXPECT_TRUE(DecodePointDeltas(whole.data(), whole.size(), 2, out.data(), out.size()));
    // Five points are asked for with room for four.
    EXPECT_FALSE(DecodePointDeltas(whole.data(), whole.size(), 5, out.data(), out.size()));
}

TEST(FrameBlock, HeaderIsLittleEndianCountAndRateBeforeTheCodedPoints) {
    // A byte already in the store makes the returned offset 1, so a block assumed to start at 0
    // would be noticed.
    std::vector<uint8_t> store = {0xAA};
    const std::vector<LaserPoint> points(3, Point(1, 2, 0, 0, 0));
    const size_t at = AppendFrameBlock(store, points.data(), points.size(), 30000);
    EXPECT_EQ(at, 1u);
    // Count 3 and rate 30,000 = 0x7530 take four bytes each, low byte first, unlike the positions.
    // The first point takes 11 bytes and its two repeats one zero flag byte each.
    const std::vector<uint8_t> expected = {0xAA, 3, 0, 0, 0, 0x30, 0x75, 0, 0, 0xFF, 0,
                                           1,    0, 2, 0, 0, 0,    0,    0, 0, 0,    0x00};
    EXPECT_EQ(store, expected);
    FrameBlockView view;
    ASSERT_TRUE(ViewFrameBlock(store.data() + at, store.size() - at, view));
    std::vector<LaserPoint> out(2);
    EXPECT_EQ(DecodeFrameBlock(view, out.data(), out.size()), -1);  // 3 points, room for 2
    out.resize(3);
    EXPECT_EQ(DecodeFrameBlock(view, out.data(), out.size()), 3);
    // Seven bytes cannot hold the 8-byte header.
    EXPECT_FALSE(ViewFrameBlock(store.data(), 7, view));
}

}  // namespace
}  // namespace vorix::content
