// A full animation set at the size limit: 64 animations of 32 frames of 21 points from
// generated ILDA files (258,048 bytes of points at 12/24 bit, under the 262,144-byte working
// area). The time to load its .acf (64 ILDA files), to build the image at each resolution (the
// benchmark argument), and to write it into a simulated device in a separate vorix-devsim
// process on loopback (erase and program of three 128 KiB sectors).
#include <benchmark/benchmark.h>

#include <fstream>
#include <optional>
#include <string>

#include "OpenedDevices.h"
#include "ScratchFolder.h"
#include "SimulatorProcess.h"
#include "content/AnimationConfig.h"
#include "content/AnimationImage.h"
#include "maintenance/AnimationsToDevice.h"
#include "maintenance/FlashRunPorts.h"
#include "support/TaggedIlda.h"

namespace vorix::bench {
namespace {

constexpr int kAnimations = 64;
constexpr int kFrames = 32;
constexpr int kPoints = 21;

// The .acf and its ILDA files, written once.
const std::string& FullSetConfig() {
    static vorix::testing::ScratchFolder folder{"vorix-bench-animations"};
    static const std::string path = [] {
        const std::string acf = (folder.path() / "full.acf").string();
        std::ofstream out(acf);
        out << "[Global]\nInifile_Version=1\nTool_Version=138\n";
        for (int k = 0; k < kAnimations; ++k) {
            const std::string name = "a" + std::to_string(k) + ".ild";
            vorix::testing::WriteTaggedIlda(folder.path(), name, k, kFrames, kPoints);
            char section[32];
            std::snprintf(section, sizeof section, "[Animation_%02d]\n", k);
            out << section << "ILDA_File=" << name << "\nScan_Speed=20\nTime_per_Frame=40\n"
                << "Playback_Mode=0\nILDA_Load_Mode=0\nCompression_Mode=0\n";
        }
        return acf;
    }();
    return path;
}

content::AnimationSet& LoadedSet() {
    static content::AnimationSet set;
    static const bool loaded = [] {
        content::LoadAnimationConfig(set, FullSetConfig(), content::PaletteMode::kTableA);
        return true;
    }();
    (void)loaded;
    return set;
}

void BM_AnimationsLoadConfig(benchmark::State& state) {
    const std::string& acf = FullSetConfig();
    content::AnimationSet set;
    for (auto _ : state) {
        content::LoadAnimationConfig(set, acf, content::PaletteMode::kTableA);
    }
    state.counters["animations"] = set.count();
    state.counters["points"] = static_cast<double>(set.totalPoints());
}
BENCHMARK(BM_AnimationsLoadConfig)->Unit(benchmark::kMillisecond);

void BM_AnimationsBuildImage(benchmark::State& state) {
    content::AnimationSet& set = LoadedSet();
    const auto resolution = static_cast<uint16_t>(state.range(0));
    for (int p = 0; p < set.count(); ++p) {
        set.AnimationAt(p)->flags = static_cast<uint16_t>(resolution << content::kResolutionShift);
    }
    size_t bytes = 0;
    for (auto _ : state) {
        const content::AnimationImage image = content::BuildAnimationImage(set, content::kWholeSet);
        bytes = image.bytes.size();
        benchmark::DoNotOptimize(image.bytes.data());
    }
    state.counters["image_bytes"] = static_cast<double>(bytes);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_AnimationsBuildImage)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_AnimationsWriteToDevice(benchmark::State& state) {
    content::AnimationSet& set = LoadedSet();
    for (int p = 0; p < set.count(); ++p) {
        set.AnimationAt(p)->flags = 0;
    }
    SimulatorProcess simulator(1);
    if (!simulator.ready()) {
        state.SkipWithError("vorix-devsim did not start");
        return;
    }
    std::optional<OpenedDevices> devices;
    devices.emplace(1, 0);
    if (!devices->ok()) {
        state.SkipWithError("OpenDevice failed");
        return;
    }
    maintenance::SystemFlashRunClock clock;
    int failures = 0;
    size_t bytes = 0;
    for (auto _ : state) {
        const maintenance::AnimationWriteOutcome outcome =
            maintenance::WriteAnimationsToDevice(set, clock, devices->handles()[0]);
        failures += outcome.result != 0;
        bytes = outcome.imageBytes;
    }
    state.counters["failures"] = failures;
    state.counters["image_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_AnimationsWriteToDevice)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace vorix::bench
