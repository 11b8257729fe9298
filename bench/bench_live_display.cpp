// The recorder's live display: one preview frame of a full ring in each span (the widest
// "32k low" and the densest "8k high" are the figures that matter at 25 frames per second), and
// the memo text.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "devicelink/DeviceSlot.h"
#include "devsim/CaptureSignal.h"
#include "sampler/LiveDisplay.h"

namespace {

using namespace vorix;

// A lit circle traced over and over, as a scanned figure would be recorded.
std::unique_ptr<SlotSampleRings> FullRing() {
    auto rings = std::make_unique<SlotSampleRings>();
    rings->Reset();
    SampleRing& ring = rings->recordingRing;
    ring.elementSize = 6;
    devsim::CaptureSignal signal;
    signal.elementSize = 6;
    for (uint32_t i = 0; i < kSampleRingCapacity; ++i) {
        signal.Sample(i, ring.samples + size_t{i} * 6);
    }
    ring.writeCounter.store(kSampleRingCapacity + 1234);
    ring.capture.synchronised.store(1);
    return rings;
}

void BM_Preview(benchmark::State& state) {
    const auto rings = FullRing();
    const sampler::PreviewMode mode = sampler::PreviewModeAt(static_cast<int>(state.range(0)));
    sampler::PreviewImage image;
    image.Clear(400, 400);
    for (auto _ : state) {
        sampler::DrawPreview(rings->recordingRing, mode, image);
        benchmark::DoNotOptimize(image.pixels.data());
    }
    state.SetLabel(sampler::kPreviewModeNames[state.range(0)]);
    state.counters["samples/frame"] = mode.span / (mode.low ? 6.0 : 1.0);
}
BENCHMARK(BM_Preview)->DenseRange(1, 8)->Unit(benchmark::kMicrosecond);

void BM_MemoText(benchmark::State& state) {
    const auto rings = FullRing();
    for (auto _ : state) {
        benchmark::DoNotOptimize(sampler::MemoText(rings->recordingRing, 61000));
    }
}
BENCHMARK(BM_MemoText)->Unit(benchmark::kMicrosecond);

}  // namespace
