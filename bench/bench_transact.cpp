// Transact round trip on loopback against a simulated device in a separate vorix-devsim
// process: ReadMemory of 4 bytes, 10,000 times back to back (each request waits for the next
// 1 ms tick), and 1,000 times after the device was quiet for a few milliseconds (the tick
// permission is already granted, so the request can leave at once); both report median and
// 99th percentile.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "OpenedDevices.h"
#include "SimulatorProcess.h"
#include "devicelink/CommandResults.h"
#include "devicelink/MemoryCommands.h"
#include "platform/Clock.h"

namespace vorix::bench {
namespace {

void ReportPercentiles(benchmark::State& state, std::vector<double>& microseconds) {
    if (microseconds.empty()) {
        return;
    }
    std::sort(microseconds.begin(), microseconds.end());
    auto at = [&](double q) {
        return microseconds[std::min(microseconds.size() - 1,
                                     static_cast<size_t>(q * microseconds.size()))];
    };
    state.counters["p50_us"] = at(0.50);
    state.counters["p99_us"] = at(0.99);
    state.counters["max_us"] = microseconds.back();
}

// Times 4-byte memory reads against one simulated device. With quiet pauses, each request comes
// 3..7 ms after the previous one, landing at varying points between the 20 ms stream packets;
// only the round trip is timed, never the pause.
void TimeReads(benchmark::State& state, bool quietPauses) {
    SimulatorProcess simulator(1);
    if (!simulator.ready()) {
        state.SkipWithError("vorix-devsim did not start");
        return;
    }
    OpenedDevices devices(1, 0);
    if (!devices.ok()) {
        state.SkipWithError("OpenDevice failed");
        return;
    }
    devices.WaitBlanked();
    SleepMs(100);
    const int slotIndex = devices.handles()[0] - 1;
    const uint32_t address = devices.slot(0).device.info.ramAddress;
    uint8_t bytes[4];
    std::vector<double> microseconds;
    microseconds.reserve(static_cast<size_t>(state.max_iterations));
    int failures = 0;
    uint32_t pauseMs = 3;
    for (auto _ : state) {
        if (quietPauses) {
            state.PauseTiming();
            SleepMs(pauseMs);
            pauseMs = pauseMs == 7 ? 3 : pauseMs + 1;
            state.ResumeTiming();
        }
        const auto start = std::chrono::steady_clock::now();
        failures += ReadMemory(slotIndex, address, bytes, sizeof bytes, 0) != kCommandOk;
        microseconds.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                .count());
    }
    state.counters["failures"] = failures;
    ReportPercentiles(state, microseconds);
}

void BM_TransactReadMemory4(benchmark::State& state) {
    TimeReads(state, false);
}
BENCHMARK(BM_TransactReadMemory4)->Iterations(10000)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_TransactAfterQuietPeriod(benchmark::State& state) {
    TimeReads(state, true);
}
BENCHMARK(BM_TransactAfterQuietPeriod)
    ->Iterations(1000)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}  // namespace
}  // namespace vorix::bench
