/*
 * Renders sample rings as statistics text and as preview pictures while other threads may still be
 * writing to them. Both preview functions pick a stretch of samples, oldest first, and hand
 * DrawSamples a function that fetches the i-th one, so fading, mirroring and line drawing are
 * shared. The rings are only read, through atomic counters and byte-wise sample loads. The image
 * must already have its size, for instance from PreviewImage::Clear, because drawing only blackens
 * and fills the pixels it has.
 */
#include "sampler/LiveDisplay.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "devicelink/PackedSample.h"
#include "platform/LinePixels.h"
#include "sampler/SamplePacketStore.h"
#include "sampler/ShowPlayback.h"

namespace vorix::sampler {
namespace {

constexpr int kLitLevel = 20;
// The refill reaches kRefillTo samples ahead, which in a ring are also the oldest ones behind the
// read position. This ties the public limit to what remains: changing the capacity or kRefillTo
// alone stops the build instead of letting the preview read slots being refilled.
static_assert(kOutputPreviewSpanLimit == kSampleRingCapacity - (kRefillTo + 1));
constexpr uint32_t kLowStep = 6;
constexpr double kFullScale = 4095.0;

struct Named {
    uint32_t span;
    bool low;
};
// The order must match kPreviewModeNames, and the index constants in the header point into it:
// kPreviewModeOnStart, 3, is {4000, true}, "4k low".
constexpr Named kModes[] = {{0, false},   {2000, true},  {2000, false}, {4000, true}, {4000, false},
                            {8000, true}, {8000, false}, {16000, true}, {32000, true}};

void Plot(PreviewImage& image, int x, int y, uint32_t colour) {
    // DrawSamples can produce a point just outside the picture, since SampleX 0 maps to x = width,
    // so the bounds are tested for each pixel.
    if (x >= 0 && y >= 0 && x < image.width && y < image.height) {
        image.pixels[static_cast<size_t>(y) * image.width + x] = colour;
    }
}

void Line(PreviewImage& image, int x0, int y0, int x1, int y1, uint32_t colour) {
    ForEachLinePixel(x0, y0, x1, y1, true, [&](int x, int y) { Plot(image, x, y, colour); });
}

// The receiver may be writing this sample right now.
void LoadSample(const SampleRing& ring, uint32_t position, uint32_t size, uint8_t* out) {
    // The position is used without wrapping, so callers reduce it to the ring's capacity first.
    const uint8_t* in = ring.samples + size_t{position} * size;
    for (uint32_t i = 0; i < size; ++i) {
        out[i] = LoadSampleByte(in[i]);
    }
}

// Draws count samples, oldest first, fetched by fetch(i, bytes): lines between two lit samples,
// in the sample's colour weighted by its age (the newest at 1.0) unless fullBrightness.
template <class Fetch>
void DrawSamples(uint32_t count, bool fullBrightness, PreviewImage& image, Fetch fetch) {
    const double scaleX = image.width / kFullScale;
    const double scaleY = image.height / kFullScale;
    bool previousLit = false;
    int px = 0;
    int py = 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t s[kMaxSampleSize];
        fetch(i, s);
        PackedSample packed;
        std::copy_n(s, sizeof packed.bytes, packed.bytes);
        // With five samples the weights are 0, 0.25, 0.5, 0.75 and 1. A single sample gets full
        // weight, which also avoids dividing by zero.
        const double weight =
            fullBrightness || count < 2 ? 1.0 : static_cast<double>(i) / (count - 1);
        const int red = static_cast<int>(s[3] * weight);
        const int green = static_cast<int>(s[4] * weight);
        const int blue = static_cast<int>(s[5] * weight);
        const int x = static_cast<int>(scaleX * (kFullScale - SampleX(packed)));
        const int y = static_cast<int>(scaleY * SampleY(packed));
        // The test uses the weighted colour, so old samples vanish rather than turn very dark: a
        // full 255 at weight 0.05 becomes 12 and counts as unlit.
        const bool lit = red > kLitLevel || green > kLitLevel || blue > kLitLevel;
        if (lit && previousLit) {
            Line(image, px, py, x, y,
                 (static_cast<uint32_t>(red) << 16) | (static_cast<uint32_t>(green) << 8) |
                     static_cast<uint32_t>(blue));
        }
        // The position is remembered for unlit samples too, but a line needs two lit ones in a
        // row, so a dark move leaves a gap instead of a stroke.
        previousLit = lit;
        px = x;
        py = y;
    }
}

}  // namespace

PreviewMode PreviewModeAt(int index) {
    // An index outside the table gives the default mode, whose span of 0 means off.
    if (index < 0 || index >= static_cast<int>(std::size(kModes))) {
        return {};
    }
    return {kModes[index].span, kModes[index].low};
}

std::string MemoText(const SampleRing& ring, uint32_t elapsedMs) {
    // The counters are read one by one with relaxed order, so the figures may stem from slightly
    // different moments; that is enough for a display.
    const SampleCapture& capture = ring.capture;
    const uint32_t seconds = elapsedMs / 1000;
    const uint32_t systick = (capture.lastTime.load(std::memory_order_relaxed) -
                              capture.firstTime.load(std::memory_order_relaxed)) /
                             1000;
    // Kept in 32 bits, the difference survives a wrap of the index: from 4294967290 to 10 it is
    // 16.
    const uint32_t indexSpan = capture.lastIndex.load(std::memory_order_relaxed) -
                               capture.firstIndex.load(std::memory_order_relaxed);
    // The buffer must hold the complete text. snprintf returns the length it wanted to write, so a
    // text beyond 512 would make the later "sizeof text - length" wrap to a huge size.
    char text[512];
    int length = std::snprintf(
        text, sizeof text,
        "Time: %i:%02i   Systick: %i:%02i\r\nSaNoDif: %i\r\nkSamples: %i\r\nPackCnt: %i   "
        "Drop: %i, Restore:%i\r\n",
        static_cast<int>(seconds / 60), static_cast<int>(seconds % 60),
        static_cast<int>(systick / 60), static_cast<int>(systick % 60),
        static_cast<int>(indexSpan / 1000),
        static_cast<int>(capture.samplesReceived.load(std::memory_order_relaxed) / 1000),
        static_cast<int>(capture.packetsReceived.load(std::memory_order_relaxed)),
        static_cast<int>(capture.dropped.load(std::memory_order_relaxed)),
        static_cast<int>(capture.restored.load(std::memory_order_relaxed)));
    // The sample at the ring start.
    const uint32_t size = ElementSizeOf(ring);
    uint8_t s[kMaxSampleSize];
    LoadSample(ring, ring.start, size, s);
    PackedSample packed;
    std::copy_n(s, sizeof packed.bytes, packed.bytes);
    length += std::snprintf(text + length, sizeof text - static_cast<size_t>(length),
                            "X:%i Y:%i R%03d G%03d B%03d", SampleX(packed), SampleY(packed), s[3],
                            s[4], s[5]);
    // The last three bytes are loaded only for the larger sample size; for the smaller one they
    // are uninitialised and must not be printed.
    if (size == kMaxSampleSize) {
        length += std::snprintf(text + length, sizeof text - static_cast<size_t>(length),
                                " C%03d M%03d Y%03d", s[6], s[7], s[8]);
    }
    std::snprintf(text + length, sizeof text - static_cast<size_t>(length), "\r\n");
    return text;
}

void DrawPreview(const SampleRing& ring, PreviewMode mode, PreviewImage& image) {
    std::fill(image.pixels.begin(), image.pixels.end(), 0u);
    if (mode.span == 0) {
        return;
    }
    const uint32_t end = ring.writeCounter.load(std::memory_order_acquire) % kSampleRingCapacity;
    // Adding the capacity before subtracting keeps the unsigned value from going below zero: with
    // end 100 and span 2000 the stretch begins 1900 samples before the ring's end.
    const uint32_t first = (end + kSampleRingCapacity - mode.span) % kSampleRingCapacity;
    const uint32_t size = ElementSizeOf(ring);
    const uint32_t step = mode.low ? kLowStep : 1;
    // A low mode of span 2000 draws 2000 / 6 = 333 samples, the last at offset 1992, so the final
    // few of the span are left out.
    DrawSamples(mode.span / step, false, image, [&](uint32_t i, uint8_t* s) {
        LoadSample(ring, (first + i * step) % kSampleRingCapacity, size, s);
    });
}

void DrawOutputPreview(const SlotSampleRings& rings, PreviewMode mode, PreviewImage& image) {
    std::fill(image.pixels.begin(), image.pixels.end(), 0u);
    if (mode.span == 0) {
        return;
    }
    // The length is limited to the array's capacity, so the fetch below cannot index past
    // pauseLoop.
    const uint32_t loop =
        std::min(rings.pauseLoopLength.load(), SlotSampleRings::kPauseLoopCapacity);
    if (loop != 0) {
        DrawSamples(loop, true, image, [&](uint32_t i, uint8_t* s) {
            std::copy_n(rings.pauseLoop[i].bytes, kPackedSampleSize, s);
        });
        return;
    }
    // The output ring holds 6-byte samples over its whole capacity. The player refills it up to
    // kRefillTo samples ahead of the read position, over what lies further back: only the newest
    // 8,000 samples behind the read position are surely the ones just sent (and never written
    // while drawn), so longer spans draw those.
    const SampleRing& ring = rings.outputRing;
    // "32k low" is cut to 8000 samples here, and with every sixth taken 1333 are drawn.
    const uint32_t span = std::min(mode.span, kOutputPreviewSpanLimit);
    const uint32_t end = ring.readPosition.load(std::memory_order_acquire) % kSampleRingCapacity;
    const uint32_t first = (end + kSampleRingCapacity - span) % kSampleRingCapacity;
    const uint32_t step = mode.low ? kLowStep : 1;
    DrawSamples(span / step, false, image, [&](uint32_t i, uint8_t* s) {
        LoadSample(ring, (first + i * step) % kSampleRingCapacity, kPackedSampleSize, s);
    });
}

}  // namespace vorix::sampler
