// Monitoring latency: one simulated recorder (100,000 samples per second) captured and
// monitored live on two output devices, the simulator in this process so that both ends read
// the same monotonic clock. For every block an output received, the time from the moment the
// recorder digitised its first sample to the block's arrival: p50, p99 and maximum per output.
//
//   load_monitor_latency [seconds=10]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "devicelink/DeviceClose.h"
#include "devicelink/DeviceLink.h"
#include "devicelink/DeviceOpen.h"
#include "devicelink/DeviceSlot.h"
#include "devsim/SimHost.h"
#include "platform/Clock.h"
#include "platform/NetInterfaces.h"
#include "sampler/SampleReceiver.h"
#include "sampler/Sampler.h"

namespace {

using namespace vorix;

uint64_t SteadyNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1'000'000'000u + static_cast<uint64_t>(now.tv_nsec);
}

// The recorder's schedule, learnt by watching its sample count: a sample with index i was
// digitised at offsetNs + i * periodNs. Each reading (t, n) says sample n - 1 existed at t; the
// reading that came soonest after a production gives the smallest offset.
class CaptureSchedule {
  public:
    explicit CaptureSchedule(uint32_t samplesPerSecond)
        : periodNs_(1e9 / static_cast<double>(samplesPerSecond)) {}

    void Observe(uint64_t nowNs, uint32_t nextIndex) {
        if (nextIndex == 0) {
            return;
        }
        const double offset =
            static_cast<double>(nowNs) - static_cast<double>(nextIndex - 1) * periodNs_;
        offsetNs_ = std::min(offsetNs_, offset);
    }
    double DigitisedMs(uint32_t index) const {
        return (offsetNs_ + static_cast<double>(index) * periodNs_) / 1e6;
    }

  private:
    double periodNs_;
    double offsetNs_ = 1e300;
};

double Percentile(std::vector<double> values, double fraction) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const size_t at = std::min(values.size() - 1, static_cast<size_t>(fraction * values.size()));
    return values[at];
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    constexpr int kOutputs = 2;
    InitDeviceLink();

    std::vector<devsim::SimDeviceConfig> configs;
    for (int d = 0; d <= kOutputs; ++d) {
        const uint8_t last = static_cast<uint8_t>(1 + d);
        devsim::SimDeviceConfig config = devsim::DefaultDeviceConfig(last);
        config.address = *ParseIpv4("127.0.78." + std::to_string(last));
        if (d == 0) {
            config.hardwareId = 3;
            config.optionFlags = 1;  // records, plays nothing itself
        } else {
            config.optionFlags = 2;  // plays, never records
            config.keptSamples = static_cast<size_t>(seconds + 2) * 100'000u;
        }
        configs.push_back(config);
    }
    devsim::SimHost host(configs);
    std::string error;
    if (!host.Start(error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::vector<DeviceHandle> handles;
    for (const devsim::SimDeviceConfig& config : configs) {
        DeviceInfo record{};
        record.address = config.address;
        const DeviceHandle handle = OpenDevice(record, 0, 0);
        if (handle == 0) {
            std::fprintf(stderr, "OpenDevice %s failed\n", FormatIpv4(config.address).c_str());
            return 1;
        }
        handles.push_back(handle);
    }
    const DeviceHandle recorder = handles[0];
    const std::vector<DeviceHandle> outputs(handles.begin() + 1, handles.end());

    sampler::Sampler sampler;
    sampler.SetDevices({recorder}, outputs);
    sampler::SampleReceiver receiver(sampler);
    if (!receiver.Start(*ParseIpv4("127.0.0.1"), sampler::kSampleReceivePort, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    sampler.StartCapture(recorder);
    SleepMs(500);

    const devsim::CaptureStream& capture = host.capture(0);
    CaptureSchedule schedule(configs[0].capture.samplesPerSecond);
    // The first sample an output plays is the first of a packet after its tick.
    const uint32_t beforeTick = capture.nextIndex();
    for (DeviceHandle output : outputs) {
        sampler.StartMonitor(output, recorder);
    }
    const uint64_t endNs = SteadyNs() + static_cast<uint64_t>(seconds) * 1'000'000'000u;
    while (SteadyNs() < endNs) {
        const uint64_t before = SteadyNs();
        const uint32_t next = capture.nextIndex();
        // A reading only counts when it was not delayed: the count and the clock close together.
        if (SteadyNs() - before < 20'000) {
            schedule.Observe(before, next);
        }
        SleepMs(1);
    }
    for (DeviceHandle output : outputs) {
        sampler.StopMonitor(output);
    }
    sampler.StopCapture(recorder);
    receiver.Stop();
    for (DeviceHandle handle : handles) {
        CloseDevice(handle, close_options::kNoBlanking);
    }
    host.Stop();

    const devsim::CaptureSignal& signal = capture.signal();
    int status = 0;
    for (size_t d = 1; d <= outputs.size(); ++d) {
        const std::vector<devsim::ReceivedBlock> blocks =
            host.stoppedDevice(d).samples().LastBlocks();
        if (blocks.empty()) {
            std::printf("output %zu: no blocks\n", d);
            status = 1;
            continue;
        }
        // Where the output's stream starts in the recorder's: x = 7 i mod 4096 pins it within the
        // few packets around the tick.
        const PackedSample& first = blocks.front().samples[0];
        const uint32_t x = first.bytes[0] | ((first.bytes[2] & 0x0Fu) << 8);
        const uint32_t residue = (3511u * x) & 0x0FFFu;  // 7 * 3511 = 1 mod 4096
        uint32_t start = beforeTick - (beforeTick & 0x0FFFu) + residue;
        start -= blocks.front().samplesBefore;
        while (start + blocks.front().samplesBefore < beforeTick) {
            start += 4096;
        }
        std::vector<double> latencies;
        size_t mismatched = 0;
        for (const devsim::ReceivedBlock& block : blocks) {
            const uint32_t index = start + block.samplesBefore;
            uint8_t expected[6];
            signal.Sample(index, expected);
            if (std::memcmp(expected, block.samples[0].bytes, 6) != 0) {
                ++mismatched;
                continue;
            }
            latencies.push_back(block.arrivalMs - schedule.DigitisedMs(index));
        }
        std::printf(
            "output %zu: %zu blocks, %zu not the recorder's next samples; latency from "
            "digitising to arrival p50 %.2f ms, p99 %.2f ms, max %.2f ms\n",
            d, blocks.size(), mismatched, Percentile(latencies, 0.5), Percentile(latencies, 0.99),
            latencies.empty() ? 0.0 : *std::max_element(latencies.begin(), latencies.end()));
    }
    return status;
}
