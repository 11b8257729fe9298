// "Convert" of a 10-minute .VXS at 25 frames per second (15,000 frames of 800 points, a moving
// figure with blanked stretches) into an SdFrameShow packed for a second-generation device,
// from a warm cache into a file on the temporary folder: frames and output bytes per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "ScratchFolder.h"
#include "content/SdFrameShow.h"
#include "devicelink/PointCompression.h"
#include "support/VxsWriter.h"

namespace {

using namespace vorix;

// WriteVxs synthesises the input once, ahead of the timed loop, and each iteration has
// ConvertToSdShow read it again and write the show next to it. The point compression comes from
// SecondGenerationPacker, passed in as an object. The folder object has to stay alive until the
// file size is read at the end.
constexpr int kFrames = 10 * 60 * 25;
constexpr int kPointsPerFrame = 800;

class SecondGenerationPacker final : public content::SdShowPointPacker {
  public:
    bool Pack(const LaserPoint* points, uint32_t count, uint32_t pointsPerSecond,
              CompressedFrame& out) override {
        // The output goes before the count here, unlike in Pack's own parameter list.
        CompressPointsFor({2, 1}, points, out, count, pointsPerSecond, kCompressDeltaOrFull);
        return true;
    }
};

std::string WriteVxs(const std::filesystem::path& folder) {
    testing::VxsWriter vxs;
    std::vector<LaserPoint> points(kPointsPerFrame);
    for (int f = 0; f < kFrames; ++f) {
        for (int i = 0; i < kPointsPerFrame; ++i) {
            const double a = 2 * M_PI * i / kPointsPerFrame;
            // The radius stays within 12000 to 28000, so the coordinates stay within 4768 to 60768
            // and the casts to 16 bits cannot wrap.
            const double r = 20000 + 8000 * std::sin(f * 0.05 + i * 0.01);
            LaserPoint& p = points[static_cast<size_t>(i)];
            p.x = static_cast<uint16_t>(0x8000 + static_cast<int>(r * std::cos(a)));
            p.y = static_cast<uint16_t>(0x8000 + static_cast<int>(r * std::sin(3 * a)));
            const bool blank = i % 50 < 3;
            // The cast keeps only the low byte of the sum: i = 100 in frame 0 gives 700 = 0x2BC,
            // stored as 0xBC00.
            p.red = blank ? 0 : static_cast<uint16_t>((i * 7 + f) << 8);
            p.green = blank ? 0 : static_cast<uint16_t>((i / 4) << 8);
            p.blue = blank ? 0 : static_cast<uint16_t>((255 - i / 4) << 8);
            p.channel[0] = 0xFFFF;
        }
        // 800 points 25 times a second make 20,000, and 1000 / 25 gives the step of 40, so the
        // last frame carries 599,960.
        vxs.Add({points, 20000, static_cast<uint32_t>(f * 40)});
    }
    const std::string path = (folder / content::kSdShowInputFile).string();
    testing::VxsWriter::Save(path, vxs.Bytes());
    return path;
}

void BM_ConvertTenMinutes(benchmark::State& state) {
    testing::ScratchFolder folder("vorix-bench-sd-show");
    const std::string input = WriteVxs(folder.path());
    const std::string output = (folder.path() / content::kSdShowOutputFile).string();
    SecondGenerationPacker packer;
    content::SdShowConversion result;
    for (auto _ : state) {
        result = content::ConvertToSdShow(input, output, packer);
        // The first failure ends the run before the counters are set.
        if (result.outcome != content::SdShowOutcome::kConverted) {
            state.SkipWithError(result.message.c_str());
            return;
        }
    }
    state.counters["records"] = result.records;
    state.counters["show_MB"] = static_cast<double>(result.bytes) / 1e6;
    state.counters["vxs_MB"] = static_cast<double>(std::filesystem::file_size(input)) / 1e6;
    // The rate is 15,000 frames times the iterations, divided by the elapsed time.
    state.counters["frames_per_s"] = benchmark::Counter(
        static_cast<double>(kFrames), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ConvertTenMinutes)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
