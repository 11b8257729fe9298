// Capture load: N simulated recorders (a separate vorix-devsim process, 100,000 samples per
// second each) captured and recorded to sample files, the first monitored live on two output
// devices. Prints the client's CPU share per recorder, the packets the program missed (the
// stream's packets minus those received) and the receive-queue drops of the sample socket.
//
//   load_capture [seconds=60] [recorders=2]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CpuMeter.h"
#include "OpenedDevices.h"
#include "SimulatorProcess.h"
#include "platform/Clock.h"
#include "platform/NetInterfaces.h"
#include "sampler/SampleReceiver.h"
#include "sampler/Sampler.h"

namespace {

// Drops the kernel counted for the UDP socket bound to port (the last column of
// /proc/net/udp).
unsigned long long ReceiveQueueDrops(uint16_t port) {
    std::ifstream table("/proc/net/udp");
    std::string line;
    // The first line holds the column titles.
    std::getline(table, line);
    char wanted[8];
    // The table shows ports as four upper-case hex digits: 7000 becomes ":1B58", which with its
    // terminator takes 6 of the 8 bytes.
    std::snprintf(wanted, sizeof wanted, ":%04X", port);
    unsigned long long drops = 0;
    while (std::getline(table, line)) {
        // The first colon ends the row number and the second separates the local address from its
        // port, so the five characters compared start at the second.
        const size_t local = line.find(':', line.find(':') + 1);
        if (local != std::string::npos && line.compare(local, 5, wanted) == 0) {
            drops += std::strtoull(line.substr(line.find_last_of(' ') + 1).c_str(), nullptr, 10);
        }
    }
    return drops;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace vorix;
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    // At least one recorder is needed: the monitors take recorderHandles[0] as their source, and
    // the CPU share is divided by this count.
    const int recorders = argc > 2 ? std::atoi(argv[2]) : 2;
    const int outputs = 2;
    bench::SimulatorProcess simulator(recorders + outputs, ",hardware-id=3");
    if (!simulator.ready()) {
        return 1;
    }
    bench::OpenedDevices devices(recorders + outputs, 0);
    if (!devices.ok()) {
        return 1;
    }
    // The handles are split by position. With the defaults, the first two are recorders and the
    // last two are outputs.
    std::vector<DeviceHandle> recorderHandles(devices.handles().begin(),
                                              devices.handles().begin() + recorders);
    std::vector<DeviceHandle> outputHandles(devices.handles().begin() + recorders,
                                            devices.handles().end());
    // Declared ahead of the receiver constructed from it, so it is destroyed after it.
    sampler::Sampler recorder;
    recorder.SetDevices(recorderHandles, outputHandles);
    sampler::SampleReceiver receiver(recorder);
    std::string error;
    // The sample socket is opened before any capture starts, so the first samples already have a
    // receiver.
    if (!receiver.Start(*ParseIpv4("127.0.0.1"), sampler::kSampleReceivePort, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    for (DeviceHandle handle : recorderHandles) {
        recorder.StartCapture(handle);
    }
    for (DeviceHandle handle : outputHandles) {
        recorder.StartMonitor(handle, recorderHandles[0]);
    }
    // The process id keeps the folders of simultaneous runs apart.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("vorix-load-capture-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    // Lets the captures and monitors settle before the baseline and the measurement.
    SleepMs(500);
    // The kernel's count runs for the life of the socket, so only the difference from this
    // baseline belongs to the recording.
    const unsigned long long dropsBefore = ReceiveQueueDrops(sampler::kSampleReceivePort);
    recorder.Rec((folder / "load.ini").string(), false);
    bench::CpuMeter meter;
    SleepMs(static_cast<uint32_t>(seconds * 1000));
    // Both figures are taken before Stop, which keeps the work of finishing the files out of the
    // CPU share.
    const double share = meter.share();
    const double wall = meter.wallSeconds();
    const std::vector<sampler::RecordedFile> files = recorder.Stop();
    const unsigned long long drops = ReceiveQueueDrops(sampler::kSampleReceivePort) - dropsBefore;
    unsigned long long missed = 0;
    unsigned long long blank = 0;
    for (DeviceHandle handle : recorderHandles) {
        const SampleCapture& capture = SlotOf(handle)->samples.recordingRing.capture;
        // Indices count samples, 200 to a packet, and both ends are included: first 1000 and last
        // 1600 give 600 / 200 + 1 = 4 packets. If 3 arrived, one was missed.
        const uint32_t expected = (capture.lastIndex.load() - capture.firstIndex.load()) / 200 + 1;
        missed += expected - capture.packetsReceived.load();
    }
    for (const sampler::RecordedFile& file : files) {
        blank += file.report.blankSamples;
    }
    // The monitors stop before the capture that feeds them, and the receiver goes last.
    for (DeviceHandle handle : outputHandles) {
        recorder.StopMonitor(handle);
    }
    for (DeviceHandle handle : recorderHandles) {
        recorder.StopCapture(handle);
    }
    receiver.Stop();
    std::filesystem::remove_all(folder);
    // The share is a fraction of one core: 0.06 with two recorders prints as 6.0 % and 3.00 % per
    // recorder.
    std::printf(
        "capture: %d recorders (first monitored on %d outputs), %.1f s: client CPU %.1f %% of a "
        "core, %.2f %% per recorder; packets missed %llu, receive-queue drops %llu, blank "
        "samples in the files %llu\n",
        recorders, outputs, wall, share * 100, share * 100 / recorders, missed, drops, blank);
    // Missed packets and drops are only printed; the exit status is 1 just for a failed setup.
    return 0;
}
