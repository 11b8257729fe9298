/*
 * Moves a window of ten sliders over a block of DMX values and checks the mapping in both
 * directions. SetBase picks the first index shown, TakeSliderPositions writes the inverted
 * positions into the block from there, and Channel, Value and SliderPosition read back through the
 * same window.
 */
#include "shell/DmxOutputBlock.h"

#include <array>

#include <gtest/gtest.h>

namespace vorix::shell {
namespace {

TEST(DmxOutputBlock, StartsAtChannelOneWithAllValuesZero) {
    const DmxOutputBlock block;
    EXPECT_EQ(block.values(), DmxOutputBlock::Values{});
    EXPECT_EQ(block.base(), 1);
    for (int i = 0; i < kDmxSliders; ++i) {
        EXPECT_EQ(block.Channel(i), 1 + i);
        EXPECT_EQ(block.SliderPosition(i), 255);  // value 0 sits at the bottom
    }
}

TEST(DmxOutputBlock, BaseIsClamped) {
    // 503 is the highest base that leaves room for ten sliders: 503 + 9 = 512. Requests beyond
    // either end are pulled to the nearest limit.
    const std::pair<int, int> cases[] = {{-5, 0},    {0, 0},     {1, 1},     {250, 250},
                                         {503, 503}, {504, 503}, {1000, 503}};
    for (const auto& [requested, expected] : cases) {
        DmxOutputBlock block;
        block.SetBase(requested);
        EXPECT_EQ(block.base(), expected) << "requested " << requested;
    }
}

TEST(DmxOutputBlock, SliderPositionsBecomeTheValuesOfTheShownChannels) {
    const std::array<int, kDmxSliders> positions{255, 0, 10, 200, 128, 1, 254, 100, 50, 3};
    // Each value is 255 minus its position: 10 gives 245 and 200 gives 55.
    const std::array<uint8_t, kDmxSliders> values{0, 255, 245, 55, 127, 254, 1, 155, 205, 252};

    DmxOutputBlock block;
    block.SetBase(503);
    block.TakeSliderPositions(positions);
    DmxOutputBlock::Values expected{};
    for (int i = 0; i < kDmxSliders; ++i) {
        expected[503 + i] = values[i];
        EXPECT_EQ(block.Channel(i), 503 + i);
        EXPECT_EQ(block.Value(i), values[i]);
        EXPECT_EQ(block.SliderPosition(i), positions[i]);
    }
    EXPECT_EQ(block.values(), expected);

    // Base 0 reaches the start code at index 0 and channels 1..9.
    block.SetBase(0);
    EXPECT_EQ(block.values(), expected);  // moving the window keeps every value
    block.TakeSliderPositions(positions);
    for (int i = 0; i < kDmxSliders; ++i) {
        expected[i] = values[i];
        EXPECT_EQ(block.Channel(i), i);
    }
    EXPECT_EQ(block.values(), expected);

    // An overlapping window shows what was written through the other one.
    block.SetBase(5);
    EXPECT_EQ(block.values(), expected);
    // With base 5, slider 4 shows index 9, the last one written at base 0, and slider 5 shows
    // index 10, still untouched.
    EXPECT_EQ(block.Value(0), values[5]);
    EXPECT_EQ(block.Value(4), values[9]);
    EXPECT_EQ(block.Value(5), 0);
    EXPECT_EQ(block.SliderPosition(5), 255);
}

}  // namespace
}  // namespace vorix::shell
