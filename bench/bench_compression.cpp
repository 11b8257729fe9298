// Compression of a full 10,000-point frame: a figure with smooth paths and colour changes,
// and the worst case of random points. Items are points.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "devicelink/LaserPoint.h"
#include "devicelink/PointCompression.h"

namespace {

constexpr uint32_t kFramePoints = 10000;

// Maps -1..1 onto the 16-bit range with a margin: -1 gives 2,768, 0 gives 32,768 and 1 gives
// 62,768. A unit beyond about 1.09 either way would wrap in the cast.
uint16_t Scaled(double unit) {
    return static_cast<uint16_t>(std::lround(32767.5 + 30000.0 * unit));
}

// A 3:2 Lissajous figure in six colour segments, blanked briefly between them.
std::vector<vorix::LaserPoint> Lissajous() {
    std::vector<vorix::LaserPoint> points(kFramePoints);
    constexpr double kTwoPi = 6.283185307179586;
    for (uint32_t i = 0; i < kFramePoints; ++i) {
        const double t = kTwoPi * i / kFramePoints;
        vorix::LaserPoint& p = points[i];
        p.x = Scaled(std::sin(3 * t));
        p.y = Scaled(std::sin(2 * t + 0.5));
        // Runs from 0 to 5 (9999 * 6 / 10000 = 5), so red, green and blue each come twice in turn.
        const uint32_t segment = i * 6 / kFramePoints;
        // The period here is 1,666 points while the colour changes at 1667, 3334, 5000, 6667 and
        // 8334. The blank stretch starts up to four points early (8330 to 8337 around 8334), so
        // its eight points still cover each change.
        const bool blank = i % (kFramePoints / 6) < 8;
        p.red = blank || segment % 3 != 0 ? 0 : 0xFFFF;
        p.green = blank || segment % 3 != 1 ? 0 : 0xC000;
        p.blue = blank || segment % 3 != 2 ? 0 : 0x8000;
        p.channel[0] = blank ? 0 : 0xFFFF;
    }
    return points;
}

std::vector<vorix::LaserPoint> RandomPoints() {
    std::vector<vorix::LaserPoint> points(kFramePoints);
    // The fixed seed gives the same points on each run, so results can be compared between builds.
    std::mt19937 random(12345);
    for (vorix::LaserPoint& p : points) {
        p.x = static_cast<uint16_t>(random());
        p.y = static_cast<uint16_t>(random());
        p.red = static_cast<uint16_t>(random());
        p.green = static_cast<uint16_t>(random());
        p.blue = static_cast<uint16_t>(random());
        for (uint16_t& channel : p.channel) {
            channel = static_cast<uint16_t>(random());
        }
    }
    return points;
}

// One output area serves all iterations, so its allocation is not timed. The counters are read
// after the loop and describe the last compression.
void Compress(benchmark::State& state, const std::vector<vorix::LaserPoint>& points) {
    const vorix::CompressionTarget target{static_cast<uint8_t>(state.range(0)), -1};
    auto area = std::make_unique<vorix::CompressedFrame>();
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            vorix::CompressPointsFor(target, points.data(), *area, kFramePoints, 30000, 0));
        // Makes the compiler treat the writes into the area as used, so that they stay in the
        // timed loop.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kFramePoints);
    state.counters["bytes"] = area->byteCount;
    state.counters["packed"] = area->pointCount;
    state.counters["form"] = area->form;
}

void BM_CompressLissajous10000(benchmark::State& state) {
    // Static, because the library may call this function several times while it looks for an
    // iteration count; the figure is built once.
    static const std::vector<vorix::LaserPoint> points = Lissajous();
    Compress(state, points);
}
BENCHMARK(BM_CompressLissajous10000)->Arg(1)->Arg(2);

void BM_CompressRandom10000(benchmark::State& state) {
    static const std::vector<vorix::LaserPoint> points = RandomPoints();
    Compress(state, points);
}
BENCHMARK(BM_CompressRandom10000)->Arg(1)->Arg(2);

}  // namespace
