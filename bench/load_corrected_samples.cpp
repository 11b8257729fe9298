// Sample streaming with and without the projector correction, in one run: 16 simulated devices
// (a separate vorix-devsim process per round) in StreamMode 2 at 800 blocks of 200 samples per
// second, first with the samples sent unchanged, then with every correction stage on
// (geometry, HSV mapping, filtered blank shift on three channels, curves). Prints per round
// the blocks per second, the client's CPU share of one core, and what the simulator reports of
// the spacing of the blocks each device received (largest and 99.9th percentile).
//
//   load_corrected_samples [seconds=10] [devices=16]
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CpuMeter.h"
#include "OpenedDevices.h"
#include "SimulatorProcess.h"
#include "correction/CorrectionTables.h"
#include "correction/OutputTransform.h"
#include "devicelink/DeviceOpen.h"
#include "devicelink/OutputCorrectionHook.h"
#include "devicelink/Transport.h"
#include "platform/Clock.h"
#include "support/SampleFeed.h"

namespace {

using namespace vorix;

void EveryStageOn(ProjectorCorrection& c) {
    c.Reset();
    c.geo_correction_enabled = 1;
    c.geo_size_x = -0.8;
    c.geo_shift_x = 0.1;
    c.geo_swap_xy = 1;
    c.color_correction_mode = 2;
    for (int ch = 0; ch < 3; ++ch) {
        c.channel[ch].blankshift_on = 40.0;
        c.channel[ch].blankshift_off = -20.0;
        c.channel[ch].shift_filter_fac = 5.0;
        c.channel[ch].HSV_saturation_damping = 0.8;
        c.channel[ch].curve_points = 3;
        c.channel[ch].curve_point_x[1] = 20000;
        c.channel[ch].curve_point_y[1] = 40000;
        c.channel[ch].curve_point_x[2] = 65535;
        c.channel[ch].curve_point_y[2] = 65535;
    }
    c.Master_Level = 0.9;
    correction::BuildCorrectionTables(c);
}

// One round; returns the client's CPU share of one core.
double Round(bool corrected, int seconds, int count) {
    bench::SimulatorProcess simulator(count);
    if (!simulator.ready()) {
        std::exit(1);
    }
    double share = 0.0;
    {
        bench::OpenedDevices devices(count, open_options::kSampleOutput);
        if (!devices.ok()) {
            std::exit(1);
        }
        devices.WaitBlanked();
        SetOutputCorrection(corrected ? &correction::ApplyOutputCorrection : nullptr);
        constexpr uint32_t kFill = 16000;
        std::vector<std::unique_ptr<testing::SampleFeed>> feeds;
        for (int d = 0; d < count; ++d) {
            DeviceSlot& slot = devices.slot(static_cast<size_t>(d));
            if (corrected) {
                EveryStageOn(slot.correction);
            } else {
                slot.correction.Reset();
            }
            feeds.push_back(std::make_unique<testing::SampleFeed>(slot.samples.outputRing));
            feeds.back()->TopUp(kFill);
            slot.samples.samplePacingSelector.store(1);
            slot.frames.streamMode.store(kStreamSampleRing);
        }
        std::atomic<bool> running{true};
        std::thread feeder([&] {
            while (running.load(std::memory_order_relaxed)) {
                for (auto& feed : feeds) {
                    feed->TopUp(kFill);
                }
                SleepMs(5);
            }
        });
        SleepMs(1000);  // settle
        std::vector<uint32_t> before;
        for (int d = 0; d < count; ++d) {
            before.push_back(devices.slot(static_cast<size_t>(d)).samples.outputRing.readCounter);
        }
        bench::CpuMeter meter;
        SleepMs(static_cast<uint32_t>(seconds * 1000));
        const double wall = meter.wallSeconds();
        share = meter.cpuSeconds() / wall;
        double blocks = 0.0;
        for (int d = 0; d < count; ++d) {
            blocks += (devices.slot(static_cast<size_t>(d)).samples.outputRing.readCounter -
                       before[static_cast<size_t>(d)]) /
                      200.0 / wall;
        }
        for (int d = 0; d < count; ++d) {
            devices.slot(static_cast<size_t>(d)).frames.streamMode.store(kStreamPlainFrames);
        }
        running.store(false);
        feeder.join();
        std::printf(
            "%s: %d devices, %.1f s: blocks/s per device %.1f; client CPU %.2f%% of one "
            "core\n",
            corrected ? "corrected" : "uncorrected", count, wall, blocks / count, 100.0 * share);
    }
    SetOutputCorrection(nullptr);
    const std::string report = simulator.StopAndReport();
    std::printf("  simulator (blocks arrive 1 or 2 ms apart at this pace):\n");
    size_t at = 0;
    while (at < report.size()) {
        const size_t end = report.find('\n', at);
        const std::string line = report.substr(at, end - at);
        if (line.find("sample blocks") != std::string::npos) {
            std::printf("    %s\n", line.c_str());
        }
        at = end == std::string::npos ? report.size() : end + 1;
    }
    return share;
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
    const int count = argc > 2 ? std::atoi(argv[2]) : 16;
    const double plain = Round(false, seconds, count);
    const double corrected = Round(true, seconds, count);
    std::printf("correction adds %.2f points of one core\n", 100.0 * (corrected - plain));
    return 0;
}
