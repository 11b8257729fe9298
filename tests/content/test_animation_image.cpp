/*
 * Checks the bytes BuildAnimationImage makes from sets filled in memory. A whole-set image runs
 * header, palette, settings block, animation table, frame tables, points; an image of one
 * animation leaves out the palette and settings. The tests find each part by its absolute offset,
 * read it with Le or cut it out with Slice, and compare it with bytes worked out by hand. The last
 * two tests cover the size limits and the clock divider stored in the animation table.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AnimationSetBuilder.h"
#include "content/AnimationImage.h"

namespace vorix::testing {
namespace {

using Bytes = std::vector<uint8_t>;
using content::AnimationSet;
using content::BuildAnimationImage;

// The end is clamped to the vector's, so a range that runs over fails the expectation and yields a
// shorter slice, not a read past the end. The start itself must lie within the bytes.
Bytes Slice(const Bytes& bytes, size_t at, size_t count) {
    EXPECT_LE(at + count, bytes.size());
    return Bytes(bytes.begin() + static_cast<long>(at),
                 bytes.begin() + static_cast<long>(std::min(bytes.size(), at + count)));
}
uint32_t Le(const Bytes& bytes, size_t at, int size) {
    uint32_t value = 0;
    // Goes from the highest byte down, so F0 0A gives 0x0AF0 = 2800. at() throws past the end,
    // which fails the test.
    for (int i = size - 1; i >= 0; --i) {
        value = value << 8 | bytes.at(at + static_cast<size_t>(i));
    }
    return value;
}

// The settings block as printed: 4, 8, 50, 250, two zero bytes, the 100 device presets.
const Bytes kSettingsBlock = {
    0x04, 0x00, 0x08, 0x00, 0x32, 0x00, 0xFA, 0x00, 0x00, 0x00, 0xF4, 0x00, 0xC8, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0xC1, 0x00, 0xE1, 0x00, 0x00, 0x00, 0x03, 0x00, 0x28, 0x6E, 0xAA, 0xFF,
    0xC8, 0x50, 0xDC, 0x00, 0x00, 0xC6, 0xC3, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE2,
    0x60, 0xF0, 0x00, 0x04, 0x00, 0x78, 0x30, 0xA8, 0x60, 0x18, 0x90, 0x48, 0x00, 0xD2, 0xCC, 0x00,
    0xCD, 0x00, 0x00, 0x00, 0xC1, 0xC1, 0xC1, 0xC1, 0xE1, 0x00, 0x00, 0x00, 0x00, 0x00, 0x78, 0x30,
    0xA8, 0x60, 0x18, 0x90, 0x48, 0xF4, 0xC8, 0x00, 0x00, 0xC8, 0x00, 0x00, 0x00, 0xC1, 0xC1, 0xC1,
    0xC1, 0xE1, 0x00, 0x00, 0x00, 0x07, 0xC8, 0x40, 0xFF, 0x50, 0xD2, 0x60, 0xA8, 0x20};

// One animation, one frame of two points, resolution 0, scan speed 10.
TEST(AnimationImage, TheSmallestFullImageFieldByField) {
    AnimationSet set;
    // The braces nest, from outside in, as list of animations, one animation, its frames, one
    // frame's points.
    FillSet(set, {{{{Point(0xFFF0, 0x1230, 0x1200, 0x3400, 0x5600),
                     Point(0x0010, 0xABC0, 0x00FF, 0xFF00, 0x0100)}}}});
    const content::AnimationImage image = BuildAnimationImage(set, content::kWholeSet);
    const Bytes& b = image.bytes;
    // 18 header + 256 x 3 palette + 110 settings + 14 animation entry + 6 frame entry + 2 x 6
    // point bytes = 928.
    ASSERT_EQ(b.size(), 928u);
    EXPECT_EQ(image.pointBytes, 12u);
    // Little-endian: the magic 0x12340001, the offsets of palette (18), settings (786) and
    // animation table (896), then the animation count.
    EXPECT_EQ(Slice(b, 0, 18), (Bytes{0x01, 0x00, 0x34, 0x12, 18, 0, 0, 0, 0x12, 0x03, 0, 0, 0x80,
                                      0x03, 0, 0, 1, 0}));
    // Palette entries as table A lists them.
    const struct {
        size_t entry;
        Bytes rgb;
    } palette[] = {{0, {0, 0, 0}},         {1, {255, 255, 255}},   {2, {255, 0, 0}},
                   {9, {255, 140, 128}},   {74, {255, 0, 0}},      {140, {128, 0, 0}},
                   {206, {255, 192, 192}}, {231, {255, 255, 255}}, {254, {11, 11, 11}},
                   {255, {0, 0, 0}}};
    for (const auto& p : palette) {
        EXPECT_EQ(Slice(b, 18 + 3 * p.entry, 3), p.rgb) << "palette entry " << p.entry;
    }
    EXPECT_EQ(Slice(b, 786, 110), kSettingsBlock);
    // DMX value 0, 1 frame, divider 2800, 20 ms, flags 0, frame table at 910.
    EXPECT_EQ(Slice(b, 896, 14), (Bytes{0, 0, 1, 0, 0xF0, 0x0A, 20, 0, 0, 0, 0x8E, 0x03, 0, 0}));
    EXPECT_EQ(Slice(b, 910, 6), (Bytes{2, 0, 0x94, 0x03, 0, 0}));
    // Coordinates keep their top 12 bits: low byte of x, low byte of y, then the high nibbles with
    // y's on top. 0xFFF and 0x123 give FF 23 1F. Each colour keeps only its high byte, so 0x00FF
    // becomes 00.
    EXPECT_EQ(Slice(b, 916, 12),
              (Bytes{0xFF, 0x23, 0x1F, 0x12, 0x34, 0x56, 0x01, 0xBC, 0xA0, 0x00, 0xFF, 0x01}));
    EXPECT_EQ(set.record(0).dmxValue, 0);
}

TEST(AnimationImage, FourAnimationsGetTheirDmxValuesAndAbsoluteOffsets) {
    AnimationSet set;
    std::vector<BuiltAnimation> animations;
    for (int k = 0; k < 4; ++k) {
        BuiltAnimation a;
        for (int f = 0; f <= k; ++f) {
            // Frame f of any animation has f + 1 points, so the offsets step unevenly and a wrong
            // running sum shows up.
            a.frames.push_back(std::vector<LaserPoint>(static_cast<size_t>(f + 1),
                                                       Point(0x1000, 0x2000, 0, 0, 0)));
        }
        a.scanSpeed = 7 + k;
        a.frameTime = 100 + k;
        a.flags = static_cast<uint16_t>(k << 2 | 0x10);  // resolution k, bit 4 carried
        animations.push_back(a);
    }
    FillSet(set, animations);
    const Bytes b = BuildAnimationImage(set, content::kWholeSet).bytes;
    const size_t table = Le(b, 12, 4);
    ASSERT_EQ(table, 896u);
    EXPECT_EQ(Le(b, 16, 2), 4u);
    // Position x 255 / count, rounded down: 2 x 255 / 4 = 127.5 gives 127.
    const uint32_t dmx[] = {0, 63, 127, 191};
    const uint32_t dividers[] = {28000000 / 7000, 28000000 / 8000, 28000000 / 9000, 2800};
    // The frame tables of the four animations stand together before the first point: they start at
    // 896 + 56 = 952, and the points at 952 + 60 = 1012.
    size_t frameEntry = table + 4 * 14;
    size_t points = frameEntry + 6 * (1 + 2 + 3 + 4);
    for (size_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        const size_t e = table + 14 * k;
        EXPECT_EQ(Le(b, e, 2), dmx[k]);
        EXPECT_EQ(set.record(static_cast<int>(k)).dmxValue, dmx[k]);
        EXPECT_EQ(Le(b, e + 2, 2), k + 1);
        EXPECT_EQ(Le(b, e + 4, 2), dividers[k]);
        EXPECT_EQ(Le(b, e + 6, 2), 100 + k);
        EXPECT_EQ(Le(b, e + 8, 2), k << 2 | 0x10);
        EXPECT_EQ(Le(b, e + 10, 4), frameEntry);
        for (size_t f = 0; f <= k; ++f) {
            EXPECT_EQ(Le(b, frameEntry, 2), f + 1);
            EXPECT_EQ(Le(b, frameEntry + 2, 4), points);
            frameEntry += 6;
            // A point takes 6, 5, 4 or 3 bytes at resolution 0 to 3. The points add up to 6 + 15 +
            // 24 + 30 = 75 bytes, so the image must end at 1087.
            points += (f + 1) * (6 - k);
        }
    }
    EXPECT_EQ(points, b.size());
}

TEST(AnimationImage, EachResolutionPacksAPointAsItsTableSays) {
    struct Case {
        const char* name;
        uint16_t flags;
        LaserPoint point;
        Bytes bytes;
    };
    // Bits 2 and 3 of the flags choose the resolution. With 8-bit colour the point stores a
    // palette index: (130, 1, 1) differs from entry 140, (128, 0, 0), by at most 2. Where entries
    // are equally near the lowest wins, so pure red gives 2 although entry 74 is the same red, and
    // black gives 0 although 255 is black too.
    const Case cases[] = {
        {"12/24 bit",
         0 << 2,
         Point(0xFFF0, 0x1230, 0xFF00, 0x0000, 0x00FF),
         {0xFF, 0x23, 0x1F, 0xFF, 0x00, 0x00}},
        {"8/24 bit",
         1 << 2,
         Point(0xFFF0, 0x1230, 0xFF00, 0x8012, 0x0100),
         {0xFF, 0x12, 0xFF, 0x80, 0x01}},
        {"12/8 bit, pure red", 2 << 2, Point(0xFFF0, 0x1230, 0xFF00, 0, 0), {0xFF, 0x23, 0x1F, 2}},
        {"8/8 bit, pure red", 3 << 2, Point(0xFFF0, 0x1230, 0xFF00, 0, 0), {0xFF, 0x12, 2}},
        {"8/8 bit, nearest by the largest difference",
         3 << 2,
         Point(0x0000, 0xFFFF, 0x8200, 0x0100, 0x0100),
         {0x00, 0xFF, 140}},
        {"8/8 bit, a tie takes the lower entry",
         3 << 2,
         Point(0x0000, 0x0000, 0xF000, 0xF000, 0xF000),
         {0x00, 0x00, 232}},
        {"8/8 bit, black is entry 0 not 255",
         3 << 2 | 1,
         Point(0x0800, 0x0800, 0, 0, 0),
         {0x08, 0x08, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnimationSet set;
        BuiltAnimation a;
        a.frames = {{c.point}};
        a.flags = c.flags;
        FillSet(set, {a});
        const content::AnimationImage image = BuildAnimationImage(set, content::kWholeSet);
        EXPECT_EQ(image.pointBytes, c.bytes.size());
        // With one animation of one frame the points start at 896 + 14 + 6 = 916.
        EXPECT_EQ(Slice(image.bytes, 916, c.bytes.size()), c.bytes);
        EXPECT_EQ(Le(image.bytes, 896 + 8, 2), c.flags);
    }
}

TEST(AnimationImage, ASingleAnimationImageHasNoPaletteNoSettingsAndResolutionZero) {
    AnimationSet set;
    BuiltAnimation a;
    a.frames = {{Point(0x10, 0x20, 0, 0, 0)}};
    BuiltAnimation b;
    b.frames = {{Point(0xFFF0, 0x1230, 0xFF00, 0, 0)},
                {Point(0x0010, 0xABC0, 0x1200, 0x3400, 0x5600), Point(0, 0, 0, 0, 0)}};
    // Neither the 8/8-bit resolution nor bit 0 may reach the image: its flags are expected to be 0
    // and its points 6 bytes long.
    b.flags = 3 << 2 | 1;
    b.scanSpeed = 20;
    b.frameTime = 33;
    FillSet(set, {a, b, a});
    // The animation keeps the DMX value of its position in the whole set, 1 x 255 / 3 = 85, though
    // it stands alone in the image. Palette, settings and table offsets are all 18, since nothing
    // lies between header and table.
    const Bytes image = BuildAnimationImage(set, 1).bytes;
    const Bytes expected = {
        0x01, 0x00, 0x34, 0x12, 18,   0,    0,  0, 18, 0, 0,  0, 18, 0, 0, 0, 1, 0,  // header
        85,   0,    2,    0,    0x78, 0x05, 33, 0, 0,  0, 32, 0, 0,  0,              // 1 x 255 / 3
        1,    0,    44,   0,    0,    0,                                             // frame 0
        2,    0,    50,   0,    0,    0,                                             // frame 1
        0xFF, 0x23, 0x1F, 0xFF, 0x00, 0x00,                                          // points
        0x01, 0xBC, 0xA0, 0x12, 0x34, 0x56,                                          //
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(image, expected);
    EXPECT_EQ(set.record(1).dmxValue, 85);
}

TEST(AnimationImage, SizeRefusalsNameTheSizeAndTheLimit) {
    AnimationSet set;
    BuiltAnimation big;
    big.frames.assign(32, std::vector<LaserPoint>(1366, Point(0, 0, 0, 0, 0)));  // 262,272 bytes
    FillSet(set, {big});
    const content::AnimationImage over = BuildAnimationImage(set, content::kWholeSet);
    EXPECT_EQ(over.pointBytes, 262272u);
    // The device limit weighs the point bytes alone: 32 x 1366 x 6 = 262,272 is over 262,144.
    const std::string points = content::ImageSizeRefusal(over, content::kImageDeviceLimit);
    EXPECT_NE(points.find("262272"), std::string::npos) << points;
    EXPECT_NE(points.find("262144"), std::string::npos) << points;

    big.frames.assign(32, std::vector<LaserPoint>(1365, Point(0, 0, 0, 0, 0)));
    FillSet(set, {big});
    const content::AnimationImage fits = BuildAnimationImage(set, content::kWholeSet);
    EXPECT_EQ(fits.pointBytes, 262080u);
    EXPECT_EQ(content::ImageSizeRefusal(fits, content::kImageDeviceLimit), "");
    EXPECT_EQ(fits.bytes.size(), 896 + 14 + 32 * 6 + 262080u);
    // The file limit weighs the whole image. The same set passes for the device with 262,080 point
    // bytes, but tables, palette and settings bring it to 263,182.
    const std::string file = content::ImageSizeRefusal(fits, content::kImageFileLimit);
    EXPECT_NE(file.find(std::to_string(fits.bytes.size())), std::string::npos) << file;
    EXPECT_NE(file.find("262144"), std::string::npos) << file;
}

// 28,000,000 / (speed x 1000), rounded down: 60 gives 466.67, cut to 466. Speed 0 gives 0, not a
// division by zero.
TEST(AnimationImage, DividerOfAScanSpeed) {
    EXPECT_EQ(content::ClockDivider(10), 2800);
    EXPECT_EQ(content::ClockDivider(60), 466);
    EXPECT_EQ(content::ClockDivider(1), 28000);
    EXPECT_EQ(content::ClockDivider(0), 0);
}

}  // namespace
}  // namespace vorix::testing
