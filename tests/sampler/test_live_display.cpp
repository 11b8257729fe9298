// The recorder's live display: the memo text, and the preview of a known figure.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace vorix::sampler
