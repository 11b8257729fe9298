// Frame delivery jitter of the frame show player: a 60 s show at 25 frames per second with its
// audio (null output) on three simulated devices served by vorix-devsim in another process.
// Each frame carries its number in its first point; the simulator's play log says when each
// device started each frame. Per device: median, 99th percentile and maximum of play start minus
// due time (the moment play was pressed plus the frame's start time); between the devices: the
// spread of one frame's play starts.
//   load_frame_show [SECONDS]      (default 60)
#include <arpa/inet.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ScratchFolder.h"
#include "SimulatorProcess.h"
#include "content/FrameOutputPort.h"
#include "content/FrameShowPlayer.h"
#include "devicelink/DeviceClose.h"
#include "devicelink/DeviceLink.h"
#include "devicelink/DeviceOpen.h"
#include "platform/AudioPlayer.h"
#include "platform/Clock.h"
#include "support/IldaWriter.h"
#include "support/WavWriter.h"

namespace {

using namespace vorix;

// Writes numbered frames and a tone into a scratch folder, plays them through the frame show
// player, then compares the simulator's log with due times computed here. The order matters: the
// files exist before the show is loaded, the devices are open before the player gets their
// handles, and the log is read once the simulator has been stopped. The frame number joins the two
// halves: it goes into the points when the show is written and comes back out of the logged x.
constexpr int kDevices = 3;
// Must agree with the 25.0 given to LoadShow (1000 / 25 = 40), because the frame count and the due
// times are both computed from it.
constexpr int kFrameMs = 40;
constexpr int kPointsPerFrame = 200;
constexpr int kRate = 20000;  // 10 ms a pass

double Percentile(std::vector<double> values, double p) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    // Nearest rank: the position among n - 1 steps is rounded to the closest index. With 1500
    // values and p = 0.99, 1484.01 + 0.5 is cut to index 1484; p = 0 gives the smallest value and
    // p = 1 the largest.
    return values[static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5)];
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(2, std::atoi(argv[1])) : 60;
    // The final 0 leaves a value already set in the environment in place.
    setenv("VORIXNET_AUDIO_OUTPUT", "null", 0);
    testing::ScratchFolder folder("vorix-frame-jitter");
    const std::string dir = folder.path().string();
    const int frames = seconds * 1000 / kFrameMs;
    testing::IldaWriter ilda;
    for (int i = 0; i < frames; ++i) {
        // Numbers wrap after 4096 frames, which is 163.84 s of show; the default 60 s has 1500
        // frames and does not wrap.
        ilda.Frame(5, testing::NumberedFrame(i % 4096, kPointsPerFrame));
    }
    ilda.Save(dir + "/frames.ild");
    testing::WavTone tone;
    tone.frames = tone.sampleRate * static_cast<uint32_t>(seconds);
    testing::WriteWav(dir + "/a.wav", tone);
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // LoadShow reads the file.
    std::ofstream(dir + "/show.ini")
        << "[Show]\nAudio_File=a.wav\nNumber_Of_Projectors=3\n"
        << "[Projector_01]\nFrame_File=frames.ild\nScan_Speed=" << kRate
        << "\n[Projector_02]\nFrame_File=frames.ild\nScan_Speed=" << kRate
        << "\n[Projector_03]\nFrame_File=frames.ild\nScan_Speed=" << kRate << "\n";

    const std::string logPath = dir + "/plays.txt";
    bench::SimulatorProcess simulator(kDevices, "", {"--play-log", logPath});
    if (!simulator.ready()) {
        return 1;
    }
    InitDeviceLink();
    std::vector<DeviceHandle> devices;
    for (int d = 0; d < kDevices; ++d) {
        DeviceInfo record{};
        record.address = bench::SimulatedAddressValue(d);
        const DeviceHandle handle = OpenDevice(record, 0, 0);
        if (handle == 0) {
            std::fprintf(stderr, "device %d did not open\n", d);
            return 1;
        }
        devices.push_back(handle);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    AudioPlayer audio;
    content::DeviceLinkFrameOutput output;
    // The callback holds audio by reference, so audio is declared before the player and outlives
    // it.
    content::FrameShowPlayer player(
        devices, output, [&](std::string_view c, std::string* r) { return audio.Send(c, r); },
        SystemClock());
    player.LoadShow(dir + "/show.ini", 25.0);
    for (const content::PlayerMessage& m : player.TakeMessages()) {
        std::fprintf(stderr, "%s\n", m.text.c_str());
    }
    // Taken right before the press, as every due time is counted from it.
    const double startMs = static_cast<double>(SystemClock().NowUs()) / 1000.0;
    player.PlayPause();
    while (player.PlayerTick(false) == content::PlayerTickOutcome::kNothing &&
           player.state() != content::PlayerState::kStopped) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    player.StopShow();
    for (DeviceHandle handle : devices) {
        CloseDevice(handle, close_options::kNoBlanking | close_options::kNoControlRecord);
    }
    simulator.StopAndReport();

    // address -> frame number -> first play start (ms of CLOCK_MONOTONIC)
    std::map<std::string, std::map<int, double>> firstStart;
    std::ifstream log(logPath);
    std::string line;
    while (std::getline(log, line)) {
        std::istringstream in(line);
        std::string address;
        double at = 0;
        unsigned points = 0, x = 0, y = 0, r = 0, g = 0, b = 0;
        // All eight fields have to parse even though only address, time, point count and x are
        // used. Plays of another length or from before the press are not frames of this show.
        if (!(in >> address >> at >> points >> x >> y >> r >> g >> b) ||
            points != kPointsPerFrame || at < startMs) {
            continue;
        }
        const int number = testing::FrameNumberOf(static_cast<uint16_t>(x));
        // In a show long enough to wrap, a repeated number is dropped here too: frame 4096 carries
        // 0 again and cannot replace the start of frame 0.
        firstStart[address].emplace(number, at);  // keeps the first
    }
    std::printf("frame show, %d s at 25 fps with audio, %d devices in another process\n", seconds,
                kDevices);
    std::printf("%-15s %8s %10s %10s %10s %10s\n", "device", "frames", "median ms", "p99 ms",
                "max ms", "min ms");
    std::map<int, std::vector<double>> byFrame;
    for (const auto& [address, starts] : firstStart) {
        std::vector<double> late;
        for (const auto& [number, at] : starts) {
            if (number >= 4096) {
                continue;
            }
            // Frame 25 is due 1000 ms after the press, so a start at 1003.2 ms counts as 3.2 ms
            // late. A negative value means the frame started early.
            late.push_back(at - (startMs + number * kFrameMs));
            byFrame[number].push_back(at);
        }
        std::printf("%-15s %8zu %10.2f %10.2f %10.2f %10.2f\n", address.c_str(), late.size(),
                    Percentile(late, 0.5), Percentile(late, 0.99), Percentile(late, 1.0),
                    Percentile(late, 0.0));
    }
    std::vector<double> spread;
    for (const auto& [number, ats] : byFrame) {
        // A frame that one device never logged has no full set of starts and is left out of the
        // spread.
        if (ats.size() == kDevices) {
            spread.push_back(*std::max_element(ats.begin(), ats.end()) -
                             *std::min_element(ats.begin(), ats.end()));
        }
    }
    std::printf(
        "spread between devices for one frame (%zu frames): median %.2f ms, p99 %.2f ms, "
        "max %.2f ms\n",
        spread.size(), Percentile(spread, 0.5), Percentile(spread, 0.99), Percentile(spread, 1.0));
    return 0;
}
