// Idle cost: 16 simulated devices (a separate vorix-devsim process) opened and left alone after
// the blanking of the open; prints the client's CPU share of one core, the kernel's part of it
// and the CPU per 1,000 datagrams over the measured time.
//
//   load_idle [seconds=10] [devices=16]
#include <cstdio>
#include <cstdlib>

#include "CpuMeter.h"
#include "LoadFigures.h"
#include "OpenedDevices.h"
#include "SimulatorProcess.h"
#include "platform/Clock.h"

int main(int argc, char** argv) {
    using namespace vorix;
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
    const int count = argc > 2 ? std::atoi(argv[2]) : 16;
    bench::SimulatorProcess simulator(count);
    if (!simulator.ready()) {
        return 1;
    }
    bench::OpenedDevices devices(count, 0);
    if (!devices.ok()) {
        return 1;
    }
    devices.WaitBlanked();
    SleepMs(500);

    uint64_t sentBefore = 0;
    for (size_t i = 0; i < devices.handles().size(); ++i) {
        sentBefore += bench::DatagramsSent(devices.slot(i));
    }
    bench::CpuMeter meter;
    SleepMs(static_cast<uint32_t>(seconds * 1000));
    const double wall = meter.wallSeconds();
    uint64_t sent = 0;
    for (size_t i = 0; i < devices.handles().size(); ++i) {
        sent += bench::DatagramsSent(devices.slot(i));
    }
    sent -= sentBefore;
    std::printf("idle: %d devices, %.1f s: %.1f packets/s per device\n", count, wall,
                static_cast<double>(sent) / wall / count);
    bench::PrintCpuFigures(meter, sent);
    return 0;
}
