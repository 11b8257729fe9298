// Sustained frame streaming: 16 simulated devices (a separate vorix-devsim process), one thread
// per device writing 1,000-point frames as fast as WaitFrameDone allows. Prints frames per
// second per device, the client's CPU share of one core, the kernel's part of it and the CPU per
// 1,000 datagrams.
//
//   load_streaming [seconds=10] [points-per-second=30000] [plain] [devices=16]
// "plain" serves devices whose firmware does not track play-out (a frame is done once sent);
// otherwise a frame is done when the device plays it, so its pass length bounds the rate.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "CpuMeter.h"
#include "LoadFigures.h"
#include "OpenedDevices.h"
#include "SimulatorProcess.h"
#include "devicelink/FrameOutput.h"
#include "platform/Clock.h"

namespace {

// x makes three cosine turns while y makes two sine turns, which gives a closed curve. phase
// shifts the start along it by that many points, so two phases give frames with different data.
// The swing of 20000 around 32768 keeps both coordinates within 12768 to 52768, inside 16 bits.
std::vector<vorix::LaserPoint> Figure(int count, int phase) {
    std::vector<vorix::LaserPoint> points(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const double angle = 6.2831853 * (i + phase) / count;
        points[i].x = static_cast<uint16_t>(32768 + 20000 * std::cos(angle * 3));
        points[i].y = static_cast<uint16_t>(32768 + 20000 * std::sin(angle * 2));
        // Red switches every 50 points: 0 for points 0 to 49, 65535 for 50 to 99, and so on.
        points[i].red = static_cast<uint16_t>((i / 50) % 2 ? 65535 : 0);
        points[i].green = static_cast<uint16_t>(i * 37);
    }
    return points;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace vorix;
    // The arguments go by position: a device count needs a third word before it, and a word other
    // than "plain" there selects buffered frames.
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
    const uint32_t rate = argc > 2 ? static_cast<uint32_t>(std::atoi(argv[2])) : 30000;
    const bool plain = argc > 3 && std::strcmp(argv[3], "plain") == 0;
    const int count = argc > 4 ? std::atoi(argv[4]) : 16;
    bench::SimulatorProcess simulator(count, plain ? ",app-date=2013011200" : "");
    if (!simulator.ready()) {
        return 1;
    }
    bench::OpenedDevices devices(count, 0);
    if (!devices.ok()) {
        return 1;
    }
    devices.WaitBlanked();

    std::atomic<bool> running{true};
    // Atomics can be neither copied nor moved, so the vector gets its final size here. The
    // counters start at zero, and each is written by its own device's thread alone.
    std::vector<std::atomic<uint64_t>> frames(static_cast<size_t>(count));
    std::vector<std::atomic<uint64_t>> slow(static_cast<size_t>(count));
    std::vector<std::thread> threads;
    for (int d = 0; d < count; ++d) {
        // d is captured by value because the loop goes on changing it; the rest is shared by
        // reference and must outlive the join below.
        threads.emplace_back([&, d] {
            const std::vector<std::vector<LaserPoint>> figures = {Figure(1000, 0),
                                                                  Figure(1000, 17)};
            const DeviceHandle handle = devices.handles()[static_cast<size_t>(d)];
            for (uint64_t n = 0; running.load(std::memory_order_relaxed); ++n) {
                const std::vector<LaserPoint>& figure = figures[n % 2];
                WriteFrame(handle, figure.data(), 1000, rate, 0);
                int done = 0;
                WaitFrameDone(handle, 1000, nullptr, &done);
                // A wait that returns without the frame done adds one to slow and is repeated for
                // the same frame. running is tested here too, so that a frame that stays undone
                // cannot hold up the join.
                while (!done && running.load(std::memory_order_relaxed)) {
                    slow[d].fetch_add(1, std::memory_order_relaxed);
                    WaitFrameDone(handle, 1000, nullptr, &done);
                }
                // A frame given up at shutdown is counted as well, but the totals are read before
                // running goes false.
                frames[d].fetch_add(1, std::memory_order_relaxed);
            }
        });
    }
    SleepMs(1000);  // settle
    std::vector<uint64_t> before(static_cast<size_t>(count));
    for (int d = 0; d < count; ++d) {
        before[d] = frames[d].load();
    }
    uint64_t sentBefore = 0;
    for (int d = 0; d < count; ++d) {
        sentBefore += bench::DatagramsSent(devices.slot(d));
    }
    // The meter starts after both baselines are taken, which keeps the settling second out of the
    // frame and datagram rates.
    bench::CpuMeter meter;
    SleepMs(static_cast<uint32_t>(seconds * 1000));
    const double wall = meter.wallSeconds();
    uint64_t sent = 0;
    for (int d = 0; d < count; ++d) {
        sent += bench::DatagramsSent(devices.slot(d));
    }
    sent -= sentBefore;
    std::vector<double> perDevice(static_cast<size_t>(count));
    uint64_t waitsOverOneSecond = 0;
    for (int d = 0; d < count; ++d) {
        perDevice[d] = static_cast<double>(frames[d].load() - before[d]) / wall;
        waitsOverOneSecond += slow[d].load();
    }
    running.store(false);
    for (std::thread& thread : threads) {
        thread.join();
    }
    const auto [lowest, highest] = std::minmax_element(perDevice.begin(), perDevice.end());
    double sum = 0;
    for (double f : perDevice) {
        sum += f;
    }
    // One pass in milliseconds: 1,000 points at 30,000 points/s take 33.3 ms, so played-out frames
    // reach about 30 per second at most.
    const double pass = 1000.0 * 1000.0 / rate;
    std::printf(
        "streaming (%s, 1,000 points at %u points/s, pass %.1f ms): %d devices, %.1f s: "
        "frames/s per device mean %.1f, min %.1f, max %.1f; waits longer than 1 s: %llu\n",
        plain ? "plain frames" : "buffered frames", rate, pass, count, wall, sum / count, *lowest,
        *highest, static_cast<unsigned long long>(waitsOverOneSecond));
    bench::PrintCpuFigures(meter, sent);
    return 0;
}
