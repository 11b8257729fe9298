// A sampler show with audio on three simulated output devices served in this process: a 60 s
// show (two streams whose samples carry their index) with 60 s of audio on the null output,
// played through the program's show player and output correction. Every received sample block
// gives the show time it carries; against the audio clock at its arrival that is the device's
// lag. Reports the start skew between devices (lag over the first second), each device's drift
// (lag over the last second minus the first), the cost of the audio position polls, and the CPU
// share of the show worker thread and of the whole process.
//
//   load_show_playback [--seconds N]    (default 60)
#include <arpa/inet.h>
#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CpuMeter.h"
#include "correction/OutputTransform.h"
#include "devicelink/DeviceClose.h"
#include "devicelink/DeviceLink.h"
#include "devicelink/DeviceOpen.h"
#include "devicelink/OutputCorrectionHook.h"
#include "devsim/SimHost.h"
#include "platform/AudioPlayer.h"
#include "sampler/ShowPlayer.h"
#include "support/SampleShowWriter.h"
#include "support/WavWriter.h"

namespace {

using namespace vorix;

// Plays a generated show into simulated devices while a polling loop pairs the steady clock with
// the audio position. After playback each kept block is turned into a lag: the show time of its
// first sample minus the audio position interpolated at its arrival. Means over a window near each
// end of the blocks then give start skew and drift. The block arrival times and the polled
// readings have to be on the same steady clock, and the blocks are read only after the host has
// stopped.
constexpr int kDevices = 3;

double SteadyMs() {
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// User + system seconds of the thread named name in this process (0 when there is none).
double ThreadCpuSeconds(const char* name) {
    DIR* dir = opendir("/proc/self/task");
    double seconds = 0;
    while (dir != nullptr) {
        const dirent* entry = readdir(dir);
        if (entry == nullptr) {
            break;
        }
        const std::string task = std::string("/proc/self/task/") + entry->d_name;
        std::string comm;
        // Linux keeps at most 15 characters of a thread name and this read stops at a blank, so a
        // longer name or one with blanks would never match.
        std::ifstream(task + "/comm") >> comm;
        if (comm != name) {
            continue;
        }
        std::string stat;
        std::getline(std::ifstream(task + "/stat"), stat);
        // The name stands in parentheses and may itself hold blanks or a closing parenthesis, so
        // the split starts after the last one. If the thread has ended and the line is empty, no
        // fields are collected and the size check below skips it.
        const size_t close = stat.rfind(')');
        std::vector<std::string> fields;
        size_t at = close + 2;
        while (at < stat.size() && fields.size() < 15) {
            const size_t blank = stat.find(' ', at);
            fields.push_back(stat.substr(at, blank - at));
            at = blank == std::string::npos ? stat.size() : blank + 1;
        }
        // The list starts at field 3, so field 14 is index 11 and field 15 is index 12. At 100
        // ticks per second, 250 user and 50 system ticks give 3.0 s.
        if (fields.size() >= 13) {
            // After the name: state is field 3, utime 14 and stime 15 (1-based).
            seconds = (std::stod(fields[11]) + std::stod(fields[12])) / sysconf(_SC_CLK_TCK);
        }
    }
    if (dir != nullptr) {
        closedir(dir);
    }
    return seconds;
}

// One poll: the steady time halfway through the request and the audio position it returned.
struct ClockReading {
    double steadyMs;
    double audioMs;
};

// The audio position at steady time t, interpolated between readings.
double AudioAt(const std::vector<ClockReading>& readings, double t) {
    // Finds the first reading at or after t; this needs the readings in time order, which the
    // polling loop provides by appending them.
    auto after = std::lower_bound(readings.begin(), readings.end(), t,
                                  [](const ClockReading& r, double v) { return r.steadyMs < v; });
    // Outside the readings the audio is taken to run at one millisecond per millisecond, here
    // backwards from the first reading and below onwards from the last.
    if (after == readings.begin()) {
        return after->audioMs - (after->steadyMs - t);
    }
    if (after == readings.end()) {
        return readings.back().audioMs + (t - readings.back().steadyMs);
    }
    const ClockReading& before = *(after - 1);
    const double span = after->steadyMs - before.steadyMs;
    // Readings (1000, 500) and (1010, 511) give 505.5 at t = 1005. Two readings at the same time
    // would divide by zero, so the earlier position is used.
    return span <= 0
               ? before.audioMs
               : before.audioMs + (after->audioMs - before.audioMs) * (t - before.steadyMs) / span;
}

}  // namespace

int main(int argc, char** argv) {
    int seconds = 60;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0) {
            // At least 5 s, which keeps the averaging windows at the start and the end of the show
            // apart.
            seconds = std::max(5, std::atoi(argv[i + 1]));
        }
    }
    setenv("VORIXNET_DISCOVERY_INTERFACES", "127.0.0.1/8", 0);
    setenv(kAudioOutputVariable, "null", 0);
    std::string folder = (std::filesystem::temp_directory_path() / "vorix-bench-show-XXXXXX");
    // mkdtemp replaces the six X characters in place, so folder holds the real path from here on.
    if (mkdtemp(folder.data()) == nullptr) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    // Streams carry 100,000 samples per second, so 60 s are 6,000,000 samples; the later
    // conversion from index to show time relies on this rate.
    const auto samples = static_cast<uint32_t>(seconds) * 100000u;
    testing::WriteSampleStream(folder + "/a.lsd", {samples, 3, 0, 6, 0});
    testing::WriteSampleStream(folder + "/b.lsd", {samples, 3, 0, 6, 0});
    testing::WavTone tone;
    tone.frames = tone.sampleRate * static_cast<uint32_t>(seconds);
    testing::WriteWav(folder + "/a.wav", tone);

    InitDeviceLink();
    SetOutputCorrection(&correction::ApplyOutputCorrection);
    std::vector<devsim::SimDeviceConfig> configs;
    for (int d = 0; d < kDevices; ++d) {
        devsim::SimDeviceConfig config = devsim::DefaultDeviceConfig(static_cast<unsigned>(d + 1));
        config.address = htonl(0x7F000000u | static_cast<uint32_t>(181 + d));
        config.optionFlags = 2;
        // Room for the whole show and two seconds more, because the lag at the start is computed
        // from the earliest blocks after the show has ended.
        config.keptSamples = samples + 200000;
        configs.push_back(config);
    }
    devsim::SimHost host(configs);
    std::string error;
    if (!host.Start(error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::vector<DeviceHandle> outputs;
    testing::ShowFileSpec spec;
    spec.audioFile = "a.wav";
    spec.streams = {{"a.lsd", "R1", "", ""}, {"b.lsd", "R2", "", ""}};
    for (const devsim::SimDeviceConfig& config : configs) {
        DeviceInfo record{};
        record.address = config.address;
        const DeviceHandle handle = OpenDevice(record, 0, 0);
        if (handle == 0) {
            std::fprintf(stderr, "a device did not open\n");
            return 1;
        }
        outputs.push_back(handle);
        // The handle is already in the list, so size 3 means the third device: it gets "02" and
        // the first two get "01". The identity text comes from the opened slot, which is why the
        // show file is written only after this loop.
        spec.projectors.push_back(
            {outputs.size() == 3 ? "02" : "01", SlotOf(handle)->device.identityText, "", ""});
    }
    testing::WriteShowFile(folder + "/show.ini", spec);

    AudioPlayer audioPlayer;
    sampler::PlayerShowAudio audio(audioPlayer);
    sampler::LinkShowDeviceControl control;
    sampler::SteadyShowTime time;
    sampler::ShowPlayer player(&audio, control, time);
    player.SetOutputs(outputs);
    player.Load(folder + "/show.ini");

    std::vector<ClockReading> readings;
    std::vector<double> pollUs;
    // One poll every 10 ms makes about 100 readings a second; the spare tenth avoids reallocation
    // while the show is being timed.
    readings.reserve(static_cast<size_t>(seconds) * 110);
    bench::CpuMeter meter;
    // Zero when the worker thread does not exist yet.
    const double workerBefore = ThreadCpuSeconds(sampler::kShowWorkerThreadName);
    player.Play(0);
    std::string reply;
    double workerCpu = 0;  // read while the worker lives: the end of the show joins it
    double workerWall = 0;
    while (player.Tick(false) == sampler::TickOutcome::kNothing && player.playing()) {
        // Refreshed every 100 successful polls, about once a second, because scanning /proc costs
        // CPU itself. The CPU and wall times are taken together so that their ratio covers the
        // same span.
        if (readings.size() % 100 == 0) {
            workerCpu = ThreadCpuSeconds(sampler::kShowWorkerThreadName) - workerBefore;
            workerWall = meter.wallSeconds();
        }
        const double before = SteadyMs();
        if (audioPlayer.Send("status VorixAudio position", &reply) == AudioResult::kOk) {
            const double after = SteadyMs();
            pollUs.push_back((after - before) * 1000.0);
            // The position was sampled somewhere between the two clock reads, so the midpoint
            // limits the error to half the poll time. Reads at 100.00 and 100.04 ms give a 40 us
            // poll placed at 100.02 ms.
            readings.push_back({(before + after) / 2, std::atof(reply.c_str())});
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Taken before the stops, so that tearing down the player and the host does not count as
    // playback.
    const double processShare = meter.share();
    player.Stop();
    host.Stop();

    std::printf("show of %d s with audio on %d devices\n", seconds, kDevices);
    std::vector<double> startLag;
    for (int d = 0; d < kDevices; ++d) {
        const auto blocks = host.stoppedDevice(static_cast<size_t>(d)).samples().LastBlocks();
        std::vector<std::pair<double, double>> lags;  // arrival, lag
        for (const devsim::ReceivedBlock& block : blocks) {
            // Only the first sample of a block is looked at; an empty block or one that starts
            // unlit gives no lag.
            if (block.sampleCount == 0 || !testing::SampleLit(block.samples[0])) {
                continue;
            }
            const double showMs = testing::IndexOfSample(block.samples[0]) / 100.0;
            // At 100 samples per millisecond, index 250,000 is show time 2500 ms. With the audio
            // at 2498 ms the result is +2, so a positive value means the device is ahead of the
            // audio.
            lags.push_back({block.arrivalMs, showMs - AudioAt(readings, block.arrivalMs)});
        }
        // A device with too few blocks is reported and left out of the skew, and the run goes on.
        if (lags.size() < 1000) {
            std::printf("  device %d: too few blocks (%zu)\n", d + 1, lags.size());
            continue;
        }
        auto mean = [&](double from, double to) {
            double sum = 0;
            int count = 0;
            for (const auto& [arrival, lag] : lags) {
                if (arrival >= from && arrival < to) {
                    sum += lag;
                    ++count;
                }
            }
            return count > 0 ? sum / count : 0.0;
        };
        const double first = lags.front().first;
        const double last = lags.back().first;
        // The first and last half second of blocks are skipped, and each mean covers the one
        // second next to them.
        const double atStart = mean(first + 500, first + 1500);
        const double atEnd = mean(last - 1500, last - 500);
        startLag.push_back(atStart);
        std::printf(
            "  device %d: %zu blocks, lag at start %+.2f ms, at end %+.2f ms, drift %+.2f ms\n",
            d + 1, lags.size(), atStart, atEnd, atEnd - atStart);
    }
    if (!startLag.empty()) {
        // Starts of +1.2, +0.4 and +0.9 ms give a skew of 0.8 ms.
        const auto [low, high] = std::minmax_element(startLag.begin(), startLag.end());
        std::printf("  start skew between devices %.2f ms (goal <= 2 ms)\n", *high - *low);
    }
    // Sorted so that percentiles can be read by index: with 6000 polls the median is entry 3000
    // and p99 entry 5940.
    std::sort(pollUs.begin(), pollUs.end());
    if (!pollUs.empty()) {
        std::printf("  status position: median %.1f us, p99 %.1f us, max %.1f us (%zu polls)\n",
                    pollUs[pollUs.size() / 2], pollUs[pollUs.size() * 99 / 100], pollUs.back(),
                    pollUs.size());
    }
    // The floor of one second prevents a division by zero when the loop ended before any worker
    // reading.
    std::printf("  show worker CPU %.2f%% of one core; whole process %.1f%%\n",
                100.0 * workerCpu / std::max(workerWall, 1.0), 100.0 * processShare);
    std::filesystem::remove_all(folder);
    return 0;
}
