// The sampler's live display: the memo text, the recorder's preview of a known figure, and the
// player's preview of an output ring in every preview mode and of a pause loop.
#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <string>

#include "devicelink/DeviceSlot.h"
#include "devicelink/PackedSample.h"
#include "sampler/LiveDisplay.h"

namespace vorix::sampler {
namespace {

class LiveDisplay : public ::testing::Test {
  protected:
    void SetUp() override { rings_->Reset(); }
    SampleRing& ring() { return rings_->recordingRing; }

    void Put(uint32_t counter, uint16_t x, uint16_t y, uint8_t r, uint8_t g, uint8_t b) {
        const PackedSample s = PackSample(x, y, r, g, b);
        std::copy_n(s.bytes, 6, ring().samples + counter % kSampleRingCapacity * 6);
    }

    std::unique_ptr<SlotSampleRings> rings_ = std::make_unique<SlotSampleRings>();
};

TEST_F(LiveDisplay, MemoShowsTheStatisticsAndTheSampleAtTheRingStart) {
    struct Case {
        uint32_t elementSize;
        const char* lastLine;
    };
    for (const Case c : {Case{6, "X:100 Y:2000 R001 G022 B255\r\n"},
                         Case{9, "X:100 Y:2000 R001 G022 B255 C007 M008 Y009\r\n"}}) {
        SampleCapture& capture = ring().capture;
        capture.firstTime.store(1000);
        capture.lastTime.store(1000 + 125'999);
        capture.firstIndex.store(0xFFFFFFFFu - 999);
        capture.lastIndex.store(41'000);  // across the wrap: 42,000 samples apart
        capture.samplesReceived.store(12'345'678);
        capture.packetsReceived.store(61'728);
        capture.dropped.store(3);
        capture.restored.store(2);
        ring().elementSize = c.elementSize;
        const PackedSample s = PackSample(100, 2000, 1, 22, 255);
        std::copy_n(s.bytes, 6, ring().samples);
        ring().samples[6] = 7;
        ring().samples[7] = 8;
        ring().samples[8] = 9;
        EXPECT_EQ(MemoText(ring(), 61'500),
                  std::string("Time: 1:01   Systick: 2:05\r\nSaNoDif: 42\r\nkSamples: 12345\r\n"
                              "PackCnt: 61728   Drop: 3, Restore:2\r\n") +
                      c.lastLine);
    }
}

// 2,000 samples, "2k high": a dark jump to a corner, then a lit horizontal line from X 4095 to
// X 0 across the middle in full red; the newest end is full red, the oldest lit end fainter,
// the dark jump leaves no trace, and X is mirrored.
TEST_F(LiveDisplay, PreviewDrawsLinesBetweenLitSamplesOnlyWeightedByAge) {
    constexpr uint32_t kSpan = 2000;
    for (uint32_t i = 0; i < kSpan; ++i) {
        if (i < 1000) {
            Put(i, 0, 0, 0, 0, 0);  // dark at the top left of the device (top right here)
        } else {
            Put(i, static_cast<uint16_t>(4095 - (i - 1000) * 4095 / 999), 2048, 255, 0, 0);
        }
    }
    ring().writeCounter.store(kSpan);
    PreviewImage image;
    image.Clear(410, 200);
    DrawPreview(ring(), PreviewModeAt(2), image);
    // Newest sample: X 0, drawn at the right edge, full red.
    EXPECT_EQ(image.At(409, 100), 0xFF0000u);
    // The first lit sample (weight about one half) at the left edge.
    EXPECT_EQ(image.At(0, 100) >> 16, 127u);
    EXPECT_EQ(image.At(0, 100) & 0xFFFFu, 0u);
    // Nothing but the line.
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            if (y != 100) {
                ASSERT_EQ(image.At(x, y), 0u) << x << "," << y;
            }
        }
    }
    // Off: black.
    DrawPreview(ring(), PreviewModeAt(0), image);
    EXPECT_EQ(image.At(409, 100), 0u);
    // Low modes draw every sixth sample: the line is still there.
    DrawPreview(ring(), PreviewModeAt(1), image);
    EXPECT_NE(image.At(300, 100), 0u);
}

// The output ring holds, before its read position (10,000, so older samples wrap past the
// ring start), five bands of lit samples by age, each on its own row: ages 1..2,000 on row
// Y 512, ..4,000 on Y 1,024, ..8,000 on Y 1,536, ..16,000 on Y 2,048, ..32,000 on Y 2,560,
// with dark samples around each band's edge. Inside the newest band two lit samples (ages 101
// and 100) lie far apart on row Y 4,000 with dark neighbours: only a mode that draws every
// sample joins them. A mode lights the rows of the bands its span reaches, each faded by age.
class OutputPreview : public LiveDisplay {
  protected:
    static constexpr uint32_t kReadPosition = 10000;
    static constexpr uint32_t kBandEnds[] = {2000, 4000, 8000, 16000, 32000};
    static constexpr uint16_t kBandY[] = {512, 1024, 1536, 2048, 2560};
    static constexpr uint16_t kPairY = 4000;

    void SetUp() override {
        LiveDisplay::SetUp();
        SampleRing& ring = rings_->outputRing;
        ring.readPosition.store(kReadPosition);
        uint32_t band = 0;
        for (uint32_t age = 1; age <= kBandEnds[4]; ++age) {
            while (age > kBandEnds[band]) {
                ++band;
            }
            const bool nearEdge =
                age + 12 > kBandEnds[band] || (band > 0 && age < kBandEnds[band - 1] + 12);
            const bool nearPair = age >= 88 && age <= 113;
            PackedSample s =
                PackSample(static_cast<uint16_t>(age * 2 % 4096), kBandY[band], 255, 0, 0);
            if (age == 101 || age == 100) {
                s = PackSample(age == 101 ? 4095 : 0, kPairY, 0, 255, 0);
            } else if (nearEdge || nearPair) {
                s = PackSample(0, 0, 0, 0, 0);
            }
            const uint32_t position =
                (kReadPosition + kSampleRingCapacity - age) % kSampleRingCapacity;
            std::copy_n(s.bytes, 6, ring.samples + position * 6);
        }
        image_.Clear(128, 100);
    }
    bool RowLit(uint16_t sampleY) const {
        const int y = static_cast<int>(image_.height / 4095.0 * sampleY);
        for (int x = 0; x < image_.width; ++x) {
            if (image_.At(x, y) != 0) {
                return true;
            }
        }
        return false;
    }
    int LitPixels() const {
        int lit = 0;
        for (uint32_t pixel : image_.pixels) {
            lit += pixel != 0 ? 1 : 0;
        }
        return lit;
    }

    PreviewImage image_;
};

TEST_F(OutputPreview, EachModeDrawsItsSpanBeforeTheReadPosition) {
    struct Case {
        int bands;  // bands whose rows are lit
        bool pair;  // every sample drawn
    };
    // In the order of the mode list: off, 2k low, 2k high, 4k low, 4k high, 8k low, 8k high,
    // 16k low, 32k low.
    // The 16k and 32k spans stop at the 8,000 samples the refill leaves alone.
    const Case cases[] = {{0, false}, {1, false}, {1, true},  {2, false}, {2, true},
                          {3, false}, {3, true},  {3, false}, {3, false}};
    static_assert(std::size(cases) == std::size(kPreviewModeNames));
    for (int mode = 0; mode < static_cast<int>(std::size(cases)); ++mode) {
        SCOPED_TRACE(kPreviewModeNames[mode]);
        DrawOutputPreview(*rings_, PreviewModeAt(mode), image_);
        for (int band = 0; band < 5; ++band) {
            EXPECT_EQ(RowLit(kBandY[band]), band < cases[mode].bands) << band;
        }
        EXPECT_EQ(RowLit(kPairY), cases[mode].pair);
        if (cases[mode].pair) {
            // Young: nearly full green across the whole width.
            const int y = static_cast<int>(image_.height / 4095.0 * kPairY);
            EXPECT_GT(image_.At(0, y) >> 8 & 0xFF, 200u);
            EXPECT_EQ(image_.At(image_.width - 1, y) & 0xFF00FFu, 0u);
        }
    }
}

// Paused, the preview is the whole pause loop at full brightness, whatever the ring holds.
TEST_F(OutputPreview, APauseLoopIsDrawnWholeAtFullBrightness) {
    constexpr uint32_t kLoop = 3000;
    for (uint32_t i = 0; i < kLoop; ++i) {
        rings_->pauseLoop[i] =
            PackSample(static_cast<uint16_t>(4095 - i * 4095 / (kLoop - 1)), 3000, 0, 0, 180);
    }
    rings_->pauseLoopLength.store(kLoop);
    DrawOutputPreview(*rings_, PreviewModeAt(1), image_);
    const int y = static_cast<int>(image_.height / 4095.0 * 3000);
    // The oldest end of the loop as bright as the newest.
    EXPECT_EQ(image_.At(0, y), 180u);
    EXPECT_EQ(image_.At(image_.width - 1, y), 180u);
    int onTheLoopsRow = 0;
    for (int x = 0; x < image_.width; ++x) {
        onTheLoopsRow += image_.At(x, y) != 0 ? 1 : 0;
    }
    EXPECT_EQ(LitPixels(), onTheLoopsRow);  // nothing of the ring
    // Off stays black while paused too.
    DrawOutputPreview(*rings_, PreviewModeAt(0), image_);
    EXPECT_EQ(LitPixels(), 0);
}

}  // namespace
}  // namespace vorix::sampler
