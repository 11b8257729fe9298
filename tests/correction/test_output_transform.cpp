// The sample transform against hand-computed results: geometry, mapping, blank shift, level
// and curve, the ring's wrap, and values no control could give.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "correction/CorrectionTables.h"
#include "correction/OutputTransform.h"
#include "devicelink/DeviceTable.h"

namespace vorix::correction {
namespace {

// Checks the sample correction by running small blocks of packed samples through CorrectSamples,
// which works in place, and comparing the result with values worked out by hand. A test starts
// from a record with defaults, changes the few fields it is about, and passes the block, the
// record and the output levels. Curves and hue profiles act through lookup tables, so a test that
// changes their points calls BuildCorrectionTables before correcting. The last test does the same
// work inside a sample ring through ApplyOutputCorrection and expects the same bytes.
std::unique_ptr<ProjectorCorrection> DefaultRecord() {
    auto record = std::make_unique<ProjectorCorrection>();
    record->Reset();
    return record;
}

std::vector<PackedSample> Constant(uint32_t n, uint16_t x, uint16_t y, uint8_t r, uint8_t g,
                                   uint8_t b) {
    return std::vector<PackedSample>(n, PackSample(x, y, r, g, b));
}

// Red channel values of a block.
std::vector<int> Reds(const std::vector<PackedSample>& block) {
    std::vector<int> reds;
    for (const PackedSample& s : block) {
        reds.push_back(SampleRed(s));
    }
    return reds;
}

TEST(OutputTransform, DefaultRecordLeavesEverySampleAsItIs) {
    auto record = DefaultRecord();
    std::vector<PackedSample> block;
    // x stays within 12 bits, at most 199 x 20 = 3980. Blue passes 255 from i = 37 on, where the
    // cast keeps the low eight bits: 37 x 7 = 259 becomes 3.
    for (uint32_t i = 0; i < 200; ++i) {
        block.push_back(PackSample(static_cast<uint16_t>(i * 20), static_cast<uint16_t>(4095 - i),
                                   static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i),
                                   static_cast<uint8_t>(i * 7)));
    }
    std::vector<PackedSample> corrected = block;
    CorrectSamples(corrected.data(), 200, *record, {});
    for (uint32_t i = 0; i < 200; ++i) {
        EXPECT_EQ(SampleX(corrected[i]), SampleX(block[i])) << i;
        EXPECT_EQ(SampleY(corrected[i]), SampleY(block[i])) << i;
        EXPECT_EQ(SampleRed(corrected[i]), SampleRed(block[i])) << i;
        EXPECT_EQ(SampleGreen(corrected[i]), SampleGreen(block[i])) << i;
        EXPECT_EQ(SampleBlue(corrected[i]), SampleBlue(block[i])) << i;
    }
}

// Sizes act about the centre 2048, and the result is truncated and clamped to 0..4095. Inverted,
// 100 gives (100 - 2048) x -1 + 2048 = 3996 and 0 gives 4096, clamped to 4095. At half size 4095
// gives 2047 x 0.5 + 2048 = 3071.5, kept as 3071.
TEST(OutputTransform, GeometryCases) {
    struct Case {
        const char* what;
        int enabled;
        double sizeX, sizeY, shiftX, shiftY;
        int swap;
        int showPlaying, showSwap;
        double showSizeX;
        uint16_t x, y;
        uint16_t expectedX, expectedY;
    };
    // The show's size multiplies the record's own: 2.0 x 0.5 = 1.0 leaves x = 0 at 0, where 0.5
    // alone would give 1024. The own size counts there although geo_correction_enabled is 0,
    // because a playing show runs the stage too. With neither set the stage is skipped, as the
    // first row shows with its inverted size and swap.
    const Case cases[] = {
        {"disabled passes", 0, -1.0, 0.5, 0.3, 0.0, 1, 0, 0, 1.0, 100, 200, 100, 200},
        {"invert x: 0 becomes 4095", 1, -1.0, 1.0, 0, 0, 0, 0, 0, 1.0, 0, 7, 4095, 7},
        {"invert x: 100 becomes 3996", 1, -1.0, 1.0, 0, 0, 0, 0, 0, 1.0, 100, 7, 3996, 7},
        {"shift 1.0 clamps the centre", 1, 1.0, 1.0, 1.0, 0, 0, 0, 0, 1.0, 2048, 2048, 4095, 2048},
        {"shift -1.0 to 0", 1, 1.0, 1.0, -1.0, 0, 0, 0, 0, 1.0, 2048, 2048, 0, 2048},
        {"half size", 1, 0.5, 0.5, 0, 0, 0, 0, 0, 1.0, 0, 4095, 1024, 3071},
        {"swap", 1, 1.0, 1.0, 0, 0, 1, 0, 0, 1.0, 10, 20, 20, 10},
        {"show swap and own swap cancel", 1, 1.0, 1.0, 0, 0, 1, 1, 1, 1.0, 10, 20, 10, 20},
        {"show swap alone runs the stage", 0, 1.0, 1.0, 0, 0, 0, 1, 1, 1.0, 10, 20, 20, 10},
        {"show size in force only while playing", 0, 1.0, 1.0, 0, 0, 0, 0, 0, 0.5, 0, 0, 0, 0},
        {"show size while playing", 0, 2.0, 1.0, 0, 0, 0, 1, 0, 0.5, 0, 0, 0, 0},
        {"size 1e38 clamps", 1, 1e38, -1e38, 0, 0, 0, 0, 0, 1.0, 0, 0, 0, 4095},
    };
    for (const Case& c : cases) {
        auto record = DefaultRecord();
        record->geo_correction_enabled = c.enabled;
        record->geo_size_x = c.sizeX;
        record->geo_size_y = c.sizeY;
        record->geo_shift_x = c.shiftX;
        record->geo_shift_y = c.shiftY;
        record->geo_swap_xy = c.swap;
        record->showPlaying = c.showPlaying;
        record->show_swap_xy = c.showSwap;
        record->show_size_x = c.showSizeX;
        auto block = Constant(3, c.x, c.y, 1, 2, 3);
        CorrectSamples(block.data(), 3, *record, {});
        EXPECT_EQ(SampleX(block[1]), c.expectedX) << c.what;
        EXPECT_EQ(SampleY(block[1]), c.expectedY) << c.what;
        EXPECT_EQ(SampleBlue(block[1]), 3) << c.what;
    }
}

// The maximum takes the largest product, max(0.2 x 200, 1.0 x 100) = 100. The average divides by
// the sum of the weights, (200 + 50) / 1.5 = 166.67, truncated to 166. Weights that sum to 0 must
// give 0 and not a division by zero, and results outside 0..255 are clamped.
TEST(OutputTransform, StandardMappingCases) {
    struct Case {
        const char* what;
        int mixing;
        double w0, w1, w2;
        uint8_t r, g, b;
        int expectedRed;
    };
    const Case cases[] = {
        {"maximum", 0, 1.0, 0.5, 0.0, 200, 100, 50, 200},
        {"maximum takes the weighted green", 0, 0.2, 1.0, 0.0, 200, 100, 50, 100},
        {"average keeps the strongest source's brightness", 1, 1.0, 0.5, 0.0, 200, 100, 50, 166},
        {"all weights 0, maximum", 0, 0, 0, 0, 200, 100, 50, 0},
        {"all weights 0, average", 1, 0, 0, 0, 200, 100, 50, 0},
        {"other mixing keeps the input", 7, 0, 0, 0, 200, 100, 50, 200},
        {"weights above 1 clamp to 255", 0, 1e38, 0, 0, 200, 100, 50, 255},
        {"negative weights give 0", 1, -3.0, 0, 0, 200, 100, 50, 0},
    };
    for (const Case& c : cases) {
        auto record = DefaultRecord();
        record->color_correction_mode = 1;
        record->channel[0].mixing_mode = c.mixing;
        record->channel[0].mapping_source[0] = c.w0;
        record->channel[0].mapping_source[1] = c.w1;
        record->channel[0].mapping_source[2] = c.w2;
        auto block = Constant(2, 0, 0, c.r, c.g, c.b);
        CorrectSamples(block.data(), 2, *record, {});
        EXPECT_EQ(SampleRed(block[0]), c.expectedRed) << c.what;
        EXPECT_EQ(SampleGreen(block[0]), c.g) << c.what;  // green keeps its own weight 1.0
    }
}

// The way to hue and saturation and back involves rounding, so a difference of 1 is allowed.
// White, grey and black have equal maximum and minimum and therefore no hue; a formula that
// divides by the difference needs a case of its own for them.
TEST(OutputTransform, HsvWithDefaultProfilesReturnsPureColours) {
    struct Colour {
        uint8_t r, g, b;
    };
    const Colour colours[] = {{255, 0, 0},   {0, 255, 0},     {0, 0, 255},     {255, 255, 0},
                              {0, 255, 255}, {255, 0, 255},   {255, 255, 255}, {128, 128, 128},
                              {0, 0, 0},     {200, 100, 100}, {10, 200, 30}};
    auto record = DefaultRecord();
    record->color_correction_mode = 2;
    for (const Colour& c : colours) {
        auto block = Constant(1, 0, 0, c.r, c.g, c.b);
        CorrectSamples(block.data(), 1, *record, {});
        EXPECT_NEAR(SampleRed(block[0]), c.r, 1) << int(c.r) << "," << int(c.g) << "," << int(c.b);
        EXPECT_NEAR(SampleGreen(block[0]), c.g, 1);
        EXPECT_NEAR(SampleBlue(block[0]), c.b, 1);
    }
}

TEST(OutputTransform, HsvTakesAYellowsHueFromTheGreenFormulaAndDampingTakesOutWhite) {
    auto record = DefaultRecord();
    record->color_correction_mode = 2;
    // Blue is dark at 60 degrees and bright at 180: a yellow read as hue 0 (red formula) or 60
    // gives the same blue; a channel lit only at exactly 60 degrees tells them apart.
    ChannelCorrection& blue = record->channel[2];
    // Points lie in tenths of a degree: 600 is 60 degrees and 3600 the full circle. The profile
    // reaches 255 at 600 and is back at 0 by 601, so a hue one step too high would leave blue
    // dark.
    blue.HSV_points = 4;
    const int x[] = {0, 600, 601, 3600};
    const int y[] = {0, 255, 0, 0};
    for (int i = 0; i < 4; ++i) {
        blue.HSV_point_x[i] = x[i];
        blue.HSV_point_y[i] = y[i];
    }
    BuildCorrectionTables(*record);
    auto block = Constant(1, 0, 0, 255, 255, 0);
    CorrectSamples(block.data(), 1, *record, {});
    EXPECT_EQ(SampleBlue(block[0]), 255);

    // Damping 0 on red: a pale red (255, 155, 155) keeps only its saturated part, V x f = 255
    // x (S = 100/255) ... f = 1 at hue 0: out = (0 + 1) x 255 = 255; a pale cyan loses red.
    auto pale = DefaultRecord();
    pale->color_correction_mode = 2;
    pale->channel[0].HSV_saturation_damping = 0.0;
    auto cyan = Constant(1, 0, 0, 155, 255, 255);
    CorrectSamples(cyan.data(), 1, *pale, {});
    // At cyan red's hue weight is 0, so what red has comes from the white part: (1 - S) x V = (1 -
    // 100/255) x 255 = 155. Damping scales that part, and 0 removes it.
    EXPECT_EQ(SampleRed(cyan[0]), 0);
    // A grey uses f = 0: with damping 0 the channel goes dark.
    auto grey = Constant(1, 0, 0, 100, 100, 100);
    CorrectSamples(grey.data(), 1, *pale, {});
    EXPECT_EQ(SampleRed(grey[0]), 0);
    EXPECT_EQ(SampleGreen(grey[0]), 100);
}

// The two levels are multiplied and the product is held to 0..1 before it scales the colour: 0.5 x
// 0.5 x 255 = 63.75 gives 63, while 1e38 x 1e38 counts as 1 and -1.0 as 0.
TEST(OutputTransform, LevelsMultiplyAndNeverBrighten) {
    struct Case {
        double global, projector;
        int in, expected;
    };
    const Case cases[] = {{0.5, 0.5, 255, 63},    {1.0, 1.0, 255, 255},
                          {0.0, 1.0, 255, 0},     {1.0, 0.29, 100, 28},  // 28.999 truncated
                          {1e38, 1e38, 100, 100}, {-1.0, 1.0, 100, 0}};
    for (const Case& c : cases) {
        auto record = DefaultRecord();
        record->Master_Level = c.projector;
        auto block = Constant(1, 0, 0, static_cast<uint8_t>(c.in), 0, 0);
        CorrectSamples(block.data(), 1, *record, OutputLevels{c.global});
        EXPECT_EQ(SampleRed(block[0]), c.expected) << c.global << " " << c.projector;
    }
}

TEST(OutputTransform, CurveTableIsLookedUpAfterTheLevel) {
    auto record = DefaultRecord();
    // Red: 0 -> 0, 32768 -> 65535, 65535 -> 65535 (doubles the lower half).
    ChannelCorrection& red = record->channel[0];
    // Point 0 keeps its default (0, 0). The count has to go from 2 to 3, or the point at index 2
    // would not be part of the curve.
    red.curve_points = 3;
    red.curve_point_x[1] = 32768;
    red.curve_point_y[1] = 65535;
    red.curve_point_x[2] = 65535;
    red.curve_point_y[2] = 65535;
    BuildCorrectionTables(*record);
    auto block = Constant(1, 0, 0, 64, 64, 64);
    CorrectSamples(block.data(), 1, *record, {});
    // 64 -> input 16384 -> 32767.5, truncated 32767 -> entry 127.
    EXPECT_EQ(SampleRed(block[0]), 127);
    EXPECT_EQ(SampleGreen(block[0]), 64);
}

// One red edge: 0 up to risingAt, 255 from there up to fallingAt, 0 after it.
std::vector<PackedSample> Pulse(uint32_t n, uint32_t risingAt, uint32_t fallingAt) {
    std::vector<PackedSample> block = Constant(n, 0, 0, 0, 0, 0);
    // fallingAt is the first dark sample after the pulse. It must not exceed n, since the loop
    // indexes the block up to it.
    for (uint32_t i = risingAt; i < fallingAt; ++i) {
        // Byte 3 is red, the value Reds returns and channel[0] corrects; the bytes before it hold
        // the two 12-bit coordinates.
        block[i].bytes[3] = 255;
    }
    return block;
}

std::vector<int> Expected(uint32_t n, uint32_t risingAt, uint32_t fallingAt) {
    return Reds(Pulse(n, risingAt, fallingAt));
}

// One sample lasts 10 us, and a shift is rounded to whole samples. A positive shift of D samples
// holds the old value for D + 1 samples, so 40 us moves the edge from 100 to 105. A negative one
// brings the new value forward by D, from 100 to 96. A shift that comes out as 0 leaves the edge
// in place without the extra sample, as the row with decay 50 shows.
TEST(OutputTransform, BlankShiftMovesEdges) {
    struct Case {
        const char* what;
        double on, off, filter;
        uint32_t rising, falling;                  // input pulse
        uint32_t expectedRising, expectedFalling;  // output pulse
    };
    const Case cases[] = {
        {"40 us delays a rising edge by 5 samples", 40, 0, 0, 100, 150, 105, 150},
        {"-40 us advances it by 4", -40, 0, 0, 100, 150, 96, 150},
        {"off delays the falling edge", 0, 40, 0, 100, 150, 100, 155},
        {"off -40 advances it", 0, -40, 0, 100, 150, 100, 146},
        // t_rise 0.1: alpha 0.02, F at the edge 5.1; decay 25 gives k 0.5, D round(2) = 2.
        {"decay halves the shift after light", 40, 0, 25, 100, 150, 103, 150},
        {"decay 50 cancels it", 40, 0, 50, 100, 150, 100, 150},
        // 25 us = 2.5 samples, rounded half away from zero to 3: held back 4 samples.
        {"half rounds away from zero", 25, 0, 0, 100, 150, 104, 150},
        {"-25 us: 3 samples earlier", -25, 0, 0, 100, 150, 97, 150},
    };
    for (const Case& c : cases) {
        auto record = DefaultRecord();
        record->channel[0].blankshift_on = c.on;
        record->channel[0].blankshift_off = c.off;
        record->channel[0].shift_filter_fac = c.filter;
        auto block = Pulse(200, c.rising, c.falling);
        CorrectSamples(block.data(), 200, *record, {});
        EXPECT_EQ(Reds(block), Expected(200, c.expectedRising, c.expectedFalling)) << c.what;
        // Green was 0 throughout and must stay so: the shifts set on channel[0] belong to red.
        EXPECT_EQ(SampleGreen(block[c.rising]), 0) << c.what;
    }
}

// The block is treated as a loop, so a shift that runs past one end continues at the other.
// Positions count modulo 200: 197 + 7 = 204 makes sample 4 the first dark one.
TEST(OutputTransform, BlankShiftWrapsInsideTheBlock) {
    auto record = DefaultRecord();
    record->channel[0].blankshift_off = 60;  // 6 samples: held 7
    // Lit from 10 to 197: the falling edge at 197 is held to 203, that is 0..3 of the block.
    auto block = Pulse(200, 10, 197);
    CorrectSamples(block.data(), 200, *record, {});
    std::vector<int> expected = Expected(200, 10, 200);
    for (int i = 0; i <= 3; ++i) {
        expected[static_cast<size_t>(i)] = 255;
    }
    EXPECT_EQ(Reds(block), expected);

    // An advanced rising edge near the start lands at the block's end.
    auto early = DefaultRecord();
    early->channel[0].blankshift_on = -50;  // 5 samples earlier
    // 5 samples before 2 is -3, which is 197 modulo 200. The lit part therefore runs from 197 to
    // the end and on from 0 to 99.
    auto second = Pulse(200, 2, 100);
    CorrectSamples(second.data(), 200, *early, {});
    std::vector<int> expectedEarly = Expected(200, 0, 100);
    for (int i = 197; i < 200; ++i) {
        expectedEarly[static_cast<size_t>(i)] = 255;
    }
    EXPECT_EQ(Reds(second), expectedEarly);
}

// Shifts act on changes between neighbouring samples. A level block has none, not even from its
// last sample back to its first, so 50 samples of shift find nothing to move.
TEST(OutputTransform, BlankShiftLeavesALevelBlockAlone) {
    auto record = DefaultRecord();
    record->channel[0].blankshift_on = 500;
    record->channel[0].blankshift_off = -500;
    auto block = Constant(200, 0, 0, 77, 0, 0);
    CorrectSamples(block.data(), 200, *record, {});
    EXPECT_EQ(Reds(block), std::vector<int>(200, 77));
}

// 1e9 us is 100 million samples, and 1e38 does not fit an integer. The shift has to be limited
// before it is converted or used as a loop count, since stepping through it sample by sample for
// each edge would break the time limit.
TEST(OutputTransform, AHugeShiftGivesTheWrappedResultInBoundedTime) {
    auto huge = DefaultRecord();
    huge->channel[0].blankshift_on = 1e9;
    huge->channel[0].blankshift_off = -1e38;
    huge->channel[0].t_rise = 1e38;
    huge->channel[0].shift_filter_fac = -1e38;
    auto block = Pulse(200, 50, 120);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 100; ++i) {
        CorrectSamples(block.data(), 200, *huge, {});
    }
    // Each edge's shift covers the whole block; the samples stay within the pulse's values.
    for (int red : Reds(block)) {
        EXPECT_TRUE(red == 0 || red == 255);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(OutputTransform, TheRingsBlockIsCorrectedAcrossItsEnd) {
    auto ring = std::make_unique<SampleRing>();
    auto record = DefaultRecord();
    record->geo_correction_enabled = 1;
    record->geo_size_x = -1.0;
    record->channel[1].blankshift_on = 30;
    record->Master_Level = 0.5;
    std::vector<PackedSample> block;
    for (uint32_t i = 0; i < 200; ++i) {
        // Green alternates between 20 lit and 20 dark samples. The last sample is dark and sample
        // 0 is lit, so the block's own start is a rising edge; the result matches if neighbours
        // are taken within the block and not from the rest of the ring.
        block.push_back(PackSample(static_cast<uint16_t>(i * 10), 5, static_cast<uint8_t>(i),
                                   i % 40 < 20 ? 255 : 0, 9));
    }
    // The block starts 20 samples back from a read position 80 samples before the end.
    ring->readPosition = kSampleRingCapacity - 80;
    // Samples 0 to 99 lie at the end of the ring's storage and 100 to 199 at its beginning.
    const uint32_t start = kSampleRingCapacity - 100;
    for (uint32_t i = 0; i < 200; ++i) {
        std::memcpy(ring->samples + ((start + i) % kSampleRingCapacity) * 6, &block[i], 6);
    }
    std::vector<PackedSample> expected = block;
    // ApplyOutputCorrection is given no global level, so the expected block is corrected with the
    // one kept with the devices.
    const double global = Devices().globalMasterLevel;
    CorrectSamples(expected.data(), 200, *record, OutputLevels{global});
    ApplyOutputCorrection(*ring, 20, 200, *record);
    for (uint32_t i = 0; i < 200; ++i) {
        EXPECT_EQ(
            std::memcmp(ring->samples + ((start + i) % kSampleRingCapacity) * 6, &expected[i], 6),
            0)
            << i;
    }
}

}  // namespace
}  // namespace vorix::correction
