// "Write INI File" with 16 projectors (about 14,000 keys, one read and one replacement of the
// file) and reading them back at start-up.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ScratchFolder.h"
#include "correction/ProjectorConfigFile.h"

namespace {

using namespace vorix;

constexpr int kProjectors = 16;

// The list holds pointers to the records. Each record has its own allocation, so its address stays
// valid while the vector grows; the two vectors must live equally long.
struct Projectors {
    std::vector<std::unique_ptr<ProjectorCorrection>> records;
    std::vector<correction::ListedProjector> list;
    Projectors() {
        for (int i = 0; i < kProjectors; ++i) {
            records.push_back(std::make_unique<ProjectorCorrection>());
            ProjectorCorrection& c = *records.back();
            c.Reset();
            for (ChannelCorrection& channel : c.channel) {
                // Long curves and HSV tables on every channel give the file its many keys.
                channel.curve_points = 8;
                channel.HSV_points = 50;
            }
            char id[32];
            // A distinct id for each projector: number 15 gives 0000000F:00000069:000000C3. These
            // 26 characters and the terminator fit the buffer.
            std::snprintf(id, sizeof id, "%08X:%08X:%08X", i, i * 7, i * 13);
            list.push_back({&c, id, "Projector " + std::to_string(i), "127.0.0.1", 0});
        }
    }
};

void BM_WriteIniFile(benchmark::State& state) {
    Projectors projectors;
    testing::ScratchFolder folder;
    const std::string path = (folder.path() / "VorixNET.ini").string();
    for (auto _ : state) {
        // The path stays the same, so from the second iteration on the write meets the file left
        // by the one before.
        correction::WriteProjectorConfig(path, projectors.list, 1.0);
    }
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
}

void BM_LoadProjectorConfig(benchmark::State& state) {
    Projectors projectors;
    testing::ScratchFolder folder;
    const std::string path = (folder.path() / "VorixNET.ini").string();
    // Written once outside the loop, then read back into the same records, so the ids in the file
    // match the list.
    correction::WriteProjectorConfig(path, projectors.list, 1.0);
    Relaxed<double> global{1.0};
    for (auto _ : state) {
        correction::LoadProjectorConfig(path, projectors.list, global);
    }
}

BENCHMARK(BM_WriteIniFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadProjectorConfig)->Unit(benchmark::kMillisecond);

}  // namespace
