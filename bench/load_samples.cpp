// Sample streaming: 16 simulated devices (a separate vorix-devsim process) opened for sample
// output, output rings kept filled by one feeder thread, StreamMode 2 with pacing selector 1
// (800 blocks of 200 samples per second). Prints blocks per second per device, the client's CPU
// share of one core, the kernel's part of it, the CPU per 1,000 datagrams, and per device how
// late the blocks left against their 1 ms ticks (99.9th percentile and maximum).
//
//   load_samples [seconds=10] [selector=1] [devices=16]
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "CpuMeter.h"
#include "LoadFigures.h"
#include "OpenedDevices.h"
#include "SimulatorProcess.h"
#include "devicelink/DeviceOpen.h"
#include "devicelink/Transport.h"
#include "platform/Clock.h"
#include "support/SampleFeed.h"

// Keeps each device's output ring filled from one thread while the link drains it, and derives the
// rates from how far counters move between two readings. Each ring is filled before its stream
// mode is switched on, and a one second settling time passes before the first readings, so
// start-up is not measured. At the end the devices leave sample streaming before the feeder stops.
// Lateness is taken per device from a snapshot made at the start of the measured time.
int main(int argc, char** argv) {
    using namespace vorix;
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
    const uint16_t selector = static_cast<uint16_t>(argc > 2 ? std::atoi(argv[2]) : 1);
    const int count = argc > 3 ? std::atoi(argv[3]) : 16;
    bench::SimulatorProcess simulator(count);
    if (!simulator.ready()) {
        return 1;
    }
    bench::OpenedDevices devices(count, open_options::kSampleOutput);
    if (!devices.ok()) {
        return 1;
    }
    devices.WaitBlanked();

    constexpr uint32_t kFill = 16000;  // 100 ms at 160,000 samples per second
    std::vector<std::unique_ptr<testing::SampleFeed>> feeds;
    for (int d = 0; d < count; ++d) {
        feeds.push_back(std::make_unique<testing::SampleFeed>(devices.slot(d).samples.outputRing));
        // Samples are waiting in the ring, and the pacing selector is stored, before the mode
        // below makes the device stream from it.
        feeds.back()->TopUp(kFill);
        devices.slot(d).samples.samplePacingSelector.store(selector);
        devices.slot(d).frames.streamMode.store(kStreamSampleRing);
    }
    std::atomic<bool> running{true};
    std::atomic<uint64_t> dry{0};
    // The thread uses running, dry, feeds and devices by reference, so it has to be joined before
    // any of them goes away.
    std::thread feeder([&] {
        while (running.load(std::memory_order_relaxed)) {
            for (int d = 0; d < count; ++d) {
                const SampleRing& ring = devices.slot(d).samples.outputRing;
                // Checked before the top-up, when the ring is at its lowest. At 800 blocks per
                // second a 5 ms pause uses about 4 blocks, 800 of the 16000 samples, so a hit
                // means the feeder was held up for far longer. It counts checks, not lost blocks.
                if (ring.writeCounter.load() - ring.readCounter.load() < 200) {
                    dry.fetch_add(1, std::memory_order_relaxed);
                }
                feeds[d]->TopUp(kFill);
            }
            SleepMs(5);
        }
    });
    SleepMs(1000);  // settle
    // The read counter shows what was taken out of the ring, so the rate does not depend on how
    // much the feeder wrote.
    auto taken = [&](int d) { return devices.slot(d).samples.outputRing.readCounter.load(); };
    std::vector<uint32_t> before(static_cast<size_t>(count));
    for (int d = 0; d < count; ++d) {
        before[d] = taken(d);
    }
    const uint64_t dryBefore = dry.load();
    std::vector<bench::BlockLateness> lateness(static_cast<size_t>(count));
    uint64_t sentBefore = 0;
    for (int d = 0; d < count; ++d) {
        lateness[d].Snapshot(devices.slot(d));
        sentBefore += bench::DatagramsSent(devices.slot(d));
    }
    bench::CpuMeter meter;
    SleepMs(static_cast<uint32_t>(seconds * 1000));
    // The elapsed time is measured, not assumed to be the requested seconds, since the sleep can
    // overrun.
    const double wall = meter.wallSeconds();
    uint64_t sent = 0;
    for (int d = 0; d < count; ++d) {
        sent += bench::DatagramsSent(devices.slot(d));
    }
    sent -= sentBefore;
    std::vector<double> blocks(static_cast<size_t>(count));
    for (int d = 0; d < count; ++d) {
        // 1,600,000 samples taken in 10 s are 8000 blocks, or 800 per second.
        blocks[d] = (taken(d) - before[d]) / 200.0 / wall;
    }
    // Read before the mode changes, so shortages during shutdown are not counted.
    const uint64_t dryChecks = dry.load() - dryBefore;
    // Streaming ends while the feeder still runs; the other way round the rings would drain with
    // the mode still on.
    for (int d = 0; d < count; ++d) {
        devices.slot(d).frames.streamMode.store(kStreamPlainFrames);
    }
    running.store(false);
    feeder.join();
    const auto [lowest, highest] = std::minmax_element(blocks.begin(), blocks.end());
    double sum = 0;
    for (double b : blocks) {
        sum += b;
    }
    std::printf(
        "samples (selector %u, goal %d blocks/s): %d devices, %.1f s: blocks/s per device "
        "mean %.1f, min %.1f, max %.1f; ring found short of a block %llu times\n",
        selector, selector == 1 ? 800 : 500, count, wall, sum / count, *lowest, *highest,
        static_cast<unsigned long long>(dryChecks));
    bench::PrintCpuFigures(meter, sent);
    double worstP999 = 0;
    double worstMax = 0;
    std::printf("  blocks late against their tick, per device (99.9th percentile / max, us):");
    for (int d = 0; d < count; ++d) {
        double p999 = 0;
        double max = 0;
        uint64_t measured = 0;
        lateness[d].Measure(devices.slot(d), p999, max, measured);
        std::printf("%s %.0f/%.0f", d % 8 == 0 ? "\n   " : "", p999, max);
        // The two worst values are tracked separately and may come from different devices.
        worstP999 = std::max(worstP999, p999);
        worstMax = std::max(worstMax, max);
    }
    std::printf("\n  worst device: 99.9th percentile %.0f us, max %.0f us\n", worstP999, worstMax);
    return 0;
}
