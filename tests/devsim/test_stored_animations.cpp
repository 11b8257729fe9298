/*
 * Builds a byte image of stored animations by hand and checks how DecodeStoredAnimations reads it.
 * Area lays out a header of offsets, the palette, the animation table, the frame tables and the
 * points. The first test decodes that image once for each point resolution, the second damages it
 * in one way at a time and expects a refusal with a fitting message. The damaging functions use
 * literal positions (786 for the animation table, 786 + 28 for the first frame table), so a change
 * to the layout in Area has to be carried over to them.
 */
#include <gtest/gtest.h>

#include <vector>

#include "devsim/StoredAnimations.h"

namespace vorix::testing {
namespace {

using Bytes = std::vector<uint8_t>;

// Low byte first. at() throws for a position outside the image, so a slip in the layout fails the
// test instead of writing past the vector.
void Put16(Bytes& b, size_t at, uint32_t v) {
    b.at(at) = static_cast<uint8_t>(v);
    b.at(at + 1) = static_cast<uint8_t>(v >> 8);
}
void Put32(Bytes& b, size_t at, uint32_t v) {
    Put16(b, at, v & 0xFFFF);
    Put16(b, at + 2, v >> 16);
}

// An image as the area holds it, laid out by hand: palette (entry 2 = 255,0,0 and entry 7 =
// 10,20,30, the rest black), no settings, two animations of one frame of one point each, the
// first at 12/24 bit, the second at the resolution given.
Bytes Area(int resolution) {
    // An 18-byte header, 256 palette entries of 3 bytes, table entries of 14 bytes and frame
    // entries of 6 bytes put these three offsets at 786, 814 and 826.
    const size_t table = 18 + 768;
    const size_t frames = table + 2 * 14;
    const size_t points = frames + 2 * 6;
    Bytes b(points + 6 + 6 + 100, 0xFF);
    Put32(b, 0, 0x12340001);
    Put32(b, 4, 18);
    // The settings begin where the table begins, which is what makes them empty.
    Put32(b, 8, static_cast<uint32_t>(table));
    Put32(b, 12, static_cast<uint32_t>(table));
    Put16(b, 16, 2);
    std::fill(b.begin() + 18, b.begin() + static_cast<long>(table), 0);
    b[18 + 6] = 255;
    b[18 + 21] = 10;
    b[18 + 22] = 20;
    b[18 + 23] = 30;
    const uint32_t first[] = {0, 1, 2800, 20, 0};
    // The fifth word carries the resolution from bit 2 upwards: resolution 3 gives 3 << 2 | 1 =
    // 13.
    const uint32_t second[] = {127, 1, 466, 33, static_cast<uint32_t>(resolution << 2 | 1)};
    for (size_t i = 0; i < 5; ++i) {
        Put16(b, table + 2 * i, first[i]);
        Put16(b, table + 14 + 2 * i, second[i]);
    }
    Put32(b, table + 10, static_cast<uint32_t>(frames));
    Put32(b, table + 24, static_cast<uint32_t>(frames + 6));
    Put16(b, frames, 1);
    Put32(b, frames + 2, static_cast<uint32_t>(points));
    Put16(b, frames + 6, 1);
    Put32(b, frames + 8, static_cast<uint32_t>(points + 6));
    const Bytes p0 = {0xFF, 0x23, 0x1F, 0x11, 0x22, 0x33};
    std::copy(p0.begin(), p0.end(), b.begin() + static_cast<long>(points));
    const Bytes p1[] = {{0xFF, 0x23, 0x1F, 0x44, 0x55, 0x66},
                        {0xAB, 0xCD, 0x44, 0x55, 0x66},
                        {0xFF, 0x23, 0x1F, 7},
                        {0xAB, 0xCD, 2}};
    // The resolution indexes p1 directly, so it must be 0 to 3. Bit 0 of it selects 8-bit
    // positions, bit 1 a palette index in place of three colour bytes; the points are therefore 6,
    // 5, 4 and 3 bytes long.
    const Bytes& second1 = p1[resolution];
    std::copy(second1.begin(), second1.end(), b.begin() + static_cast<long>(points + 6));
    return b;
}

TEST(StoredAnimations, ThePlayerDecodesEachResolutionThroughThePalette) {
    struct Case {
        int resolution;
        uint16_t x, y, red, green, blue;
    };
    // In 0xFF 0x23 0x1F the high nibble of the third byte tops up y: 0x123, shifted left by 4, is
    // 0x1230. 8-bit values and palette colours move to the high byte, so 10 from entry 7 becomes
    // 0x0A00.
    const Case cases[] = {{0, 0xFFF0, 0x1230, 0x4400, 0x5500, 0x6600},
                          {1, 0xAB00, 0xCD00, 0x4400, 0x5500, 0x6600},
                          {2, 0xFFF0, 0x1230, 0x0A00, 0x1400, 0x1E00},
                          {3, 0xAB00, 0xCD00, 0xFF00, 0x0000, 0x0000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resolution);
        const Bytes area = Area(c.resolution);
        const devsim::StoredAnimations stored =
            devsim::DecodeStoredAnimations(area.data(), area.size());
        // The ASSERT lines end the test on a failed decode, before the indexing below could reach
        // into empty vectors.
        ASSERT_TRUE(stored.valid) << stored.problem;
        ASSERT_EQ(stored.animations.size(), 2u);
        EXPECT_EQ(stored.frameCount(), 2u);
        const LaserPoint& first = stored.animations[0].frames[0][0];
        EXPECT_EQ(first.x, 0xFFF0);
        EXPECT_EQ(first.red, 0x1100);
        const devsim::StoredAnimation& a = stored.animations[1];
        EXPECT_EQ(a.dmxValue, 127);
        EXPECT_EQ(a.divider, 466);
        EXPECT_EQ(a.frameTime, 33);
        const LaserPoint& p = a.frames[0][0];
        EXPECT_EQ(p.x, c.x);
        EXPECT_EQ(p.y, c.y);
        EXPECT_EQ(p.red, c.red);
        EXPECT_EQ(p.green, c.green);
        EXPECT_EQ(p.blue, c.blue);
    }
}

TEST(StoredAnimations, ThePlayerRefusesWhatLiesOutsideTheArea) {
    struct Case {
        const char* name;
        void (*spoil)(Bytes&);
        const char* problem;
    };
    // 60000 table entries of 14 bytes and 65535 points of 6 bytes both run far beyond the 938
    // bytes of the area. The last case moves the settings offset back to 18, where the palette
    // starts, which leaves the palette no bytes.
    const Case cases[] = {
        {"erased", [](Bytes& b) { std::fill(b.begin(), b.end(), 0xFF); }, "no animation image"},
        {"table outside", [](Bytes& b) { Put16(b, 16, 60000); }, "animation table"},
        {"frame table outside", [](Bytes& b) { Put32(b, 786 + 10, 0xFFFFFFF0); }, "frame table"},
        {"points outside", [](Bytes& b) { Put16(b, 786 + 28, 0xFFFF); }, "points"},
        {"indices without a palette", [](Bytes& b) { Put32(b, 8, 18); }, "palette"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh image for each case keeps the damage from adding up. Resolution 3 is needed by
        // the palette case, as its second animation looks its colour up by index.
        Bytes area = Area(3);
        c.spoil(area);
        const devsim::StoredAnimations stored =
            devsim::DecodeStoredAnimations(area.data(), area.size());
        EXPECT_FALSE(stored.valid);
        EXPECT_TRUE(stored.animations.empty());
        EXPECT_NE(stored.problem.find(c.problem), std::string::npos) << stored.problem;
    }
}

}  // namespace
}  // namespace vorix::testing
