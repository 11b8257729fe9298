// Programming station time per device, first seen to "FINISHED": simulated devices of
// HardwareId 1 and 2 (second-generation flash), alone and four at once, each taken through the
// boot loader, protection, programming, restart and the test picture. The scan runs once a
// second, as the AutoProgram page's timer does; the simulator keeps its default restart and
// erase times. Uses the devices' fixed ports: run it under the network lock.
// Usage: load_batch_station [FOLDER]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "SimulatorProcess.h"
#include "devicelink/DeviceLink.h"
#include "maintenance/BatchStation.h"
#include "support/LffPacker.h"

namespace {

using namespace vorix;
using namespace vorix::maintenance;

constexpr uint32_t kImageNumber = 2019030401;  // for boot loader 2013011900
constexpr int kScanPeriodMs = 1000;
constexpr int kGiveUpSeconds = 120;

struct Scenario {
    const char* name;
    int hardwareId;
    int devices;
};

// Seconds from first sighting to the final pass of every device; empty when they did not all
// finish in time.
std::vector<double> Run(const Scenario& scenario, const std::string& lff) {
    bench::SimulatorProcess simulator(
        scenario.devices,
        ",boot-date=2013011900,protection=0,hardware-id=" + std::to_string(scenario.hardwareId));
    if (!simulator.ready()) {
        return {};
    }
    BatchStation station;
    if (!station.Start(lff)) {
        std::fprintf(stderr, "the firmware file could not be loaded\n");
        return {};
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kGiveUpSeconds);
    std::vector<double> seconds;
    while (std::chrono::steady_clock::now() < end) {
        station.Scan();
        seconds.clear();
        for (const BatchRow& row : station.Rows()) {
            if (row.record.finishedMs != 0) {
                seconds.push_back((row.record.finishedMs - row.record.firstSeenMs) / 1000.0);
            }
        }
        if (static_cast<int>(seconds.size()) == scenario.devices && station.RunningPasses() == 0) {
            station.Stop();
            return seconds;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kScanPeriodMs));
    }
    station.Stop();
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    const std::string folder = argc > 1 ? argv[1] : "/tmp";
    const std::string lff = folder + "/load_batch_station.lff";
    testing::LffContent content;
    content.image = testing::TestImage(300000, kImageNumber);
    if (!testing::WriteFile(lff, testing::PackLff(content))) {
        std::fprintf(stderr, "cannot write %s\n", lff.c_str());
        return 1;
    }
    InitDeviceLink();
    const Scenario scenarios[] = {
        {"HardwareId 1, alone", 1, 1},
        {"HardwareId 2, alone", 2, 1},
        {"HardwareId 1, four at once", 1, 4},
        {"HardwareId 2, four at once", 2, 4},
    };
    std::printf("%-28s %8s %8s %8s\n", "devices", "min s", "mean s", "max s");
    int failed = 0;
    for (const Scenario& scenario : scenarios) {
        const std::vector<double> seconds = Run(scenario, lff);
        if (seconds.empty()) {
            std::printf("%-28s did not finish within %d s\n", scenario.name, kGiveUpSeconds);
            ++failed;
            continue;
        }
        double sum = 0;
        for (double s : seconds) {
            sum += s;
        }
        std::printf("%-28s %8.1f %8.1f %8.1f\n", scenario.name,
                    *std::min_element(seconds.begin(), seconds.end()),
                    sum / static_cast<double>(seconds.size()),
                    *std::max_element(seconds.begin(), seconds.end()));
    }
    std::remove(lff.c_str());
    return failed == 0 ? 0 : 1;
}
