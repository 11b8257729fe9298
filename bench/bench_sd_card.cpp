// Memory card work against a simulated device in a separate vorix-devsim process on loopback,
// in both file-system variants (the benchmark argument): copy throughput of 1 MiB to and from
// the card in 512-byte pieces (bytes_per_second), and the time of listing a card of 500 files
// in 10 folders as the SD Card page's remote refresh does.
#include <benchmark/benchmark.h>

#include <cstdio>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "OpenedDevices.h"
#include "ScratchFolder.h"
#include "SimulatorProcess.h"
#include "maintenance/CardFileCopy.h"
#include "maintenance/CardVariant.h"
#include "maintenance/RemoteCardFiles.h"

namespace vorix::bench {
namespace {

namespace fs = std::filesystem;

// 2,048 pieces of 512 bytes.
constexpr uint32_t kCopyBytes = 1u << 20;

void WriteFile(const fs::path& path, size_t size) {
    fs::create_directories(path.parent_path());
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        // i * 7 alone would repeat every 256 bytes; the added i >> 10 shifts the pattern by one in
        // each KiB, so byte 0 is 0 and byte 1024 is 1.
        bytes[i] = static_cast<char>(i * 7 + (i >> 10));
    }
    std::ofstream(path, std::ios::binary) << bytes;
}

// One simulated device with a card folder, opened, its variant learned.
struct CardBench {
    // Each early return leaves variant at 0, so the benchmarks test that one field to learn
    // whether anything failed. They must then return without using the slot.
    explicit CardBench(benchmark::State& state)
        : simulator(1, ",sd-card=" + card.path().string() +
                           ",fs-variant=" + std::to_string(state.range(0))) {
        if (!simulator.ready()) {
            state.SkipWithError("vorix-devsim did not start");
            return;
        }
        devices.emplace(1, 0);
        if (!devices->ok()) {
            state.SkipWithError("OpenDevice failed");
            return;
        }
        // Handles count from 1 and slots from 0.
        slot = devices->handles()[0] - 1;
        variant = maintenance::CardVariantOf(slot).variant;
        if (variant == 0) {
            state.SkipWithError("the card's variant was not learned");
        }
    }
    // The order of the members matters: the simulator's options are built from card.path(), so
    // card must be initialised first. Destruction runs the other way, so the devices go before the
    // simulator, and the simulator before the folders.
    vorix::testing::ScratchFolder card{"vorix-bench-card"};
    vorix::testing::ScratchFolder local{"vorix-bench-local"};
    SimulatorProcess simulator;
    std::optional<OpenedDevices> devices;
    int slot = -1;
    uint8_t variant = 0;
};

void BM_SdCopyToCard(benchmark::State& state) {
    CardBench bench(state);
    if (bench.variant == 0) {
        return;
    }
    const fs::path source = bench.local.path() / "001.ILD";
    WriteFile(source, kCopyBytes);
    int failures = 0;
    for (auto _ : state) {
        const maintenance::CardCopyResult result =
            maintenance::CopyFileToCard(bench.slot, bench.variant, source.string(), "001.ILD", {});
        // A failed copy does not stop the run, and the throughput counts the full size all the
        // same, so the speed means something only when failures is 0.
        failures += !result.copied;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kCopyBytes);
    state.counters["failures"] = failures;
}
// Wall-clock time, because the work of the simulator process and the waits for its answers do not
// appear in this process's CPU time. The arguments 1 and 2 are the file-system variants.
BENCHMARK(BM_SdCopyToCard)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_SdCopyFromCard(benchmark::State& state) {
    CardBench bench(state);
    if (bench.variant == 0) {
        return;
    }
    // Put straight into the folder behind the simulated card, so no upload through the device is
    // needed before the timed reads.
    WriteFile(bench.card.path() / "001.ILD", kCopyBytes);
    int failures = 0;
    for (auto _ : state) {
        const maintenance::CardCopyResult result =
            maintenance::CopyFileFromCard(bench.slot, bench.variant, "001.ILD", kCopyBytes,
                                          bench.local.path().string(), "001.ILD", {});
        failures += !result.copied;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kCopyBytes);
    state.counters["failures"] = failures;
}
BENCHMARK(BM_SdCopyFromCard)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_SdRemoteRefresh500(benchmark::State& state) {
    CardBench bench(state);
    if (bench.variant == 0) {
        return;
    }
    for (int folder = 0; folder < 10; ++folder) {
        for (int file = 0; file < 50; ++file) {
            char name[32];
            // File 7 of folder 3 becomes SHOW3/007.ILD; WriteFile creates the folder with its
            // first file.
            std::snprintf(name, sizeof name, "SHOW%d/%03d.ILD", folder, file);
            WriteFile(bench.card.path() / name, 100);
        }
    }
    size_t listed = 0;
    for (auto _ : state) {
        // Keeps the count of the last listing; a complete one finds 10 * 50 = 500 files.
        listed = maintenance::ListRemoteCardFiles(bench.slot, bench.variant).files.size();
    }
    state.counters["files"] = static_cast<double>(listed);
}
BENCHMARK(BM_SdRemoteRefresh500)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace vorix::bench
