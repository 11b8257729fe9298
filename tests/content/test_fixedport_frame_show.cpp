// Frame shows end to end on three simulated devices over loopback, with the audio on the null
// output: projector 1 plays an ILDA file, projector 2 the same file 500 ms ahead, projector 3 a
// .VXS file. Every frame carries its number in its first point, so the devices' play logs tell
// which frame each played; timing is the benchmark's business, order and darkness are checked
// here.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ScratchFolder.h"
#include "content/FrameShowPlayer.h"
#include "devicelink/DeviceClose.h"
#include "devicelink/DeviceLink.h"
#include "devicelink/DeviceOpen.h"
#include "devsim/SimHost.h"
#include "platform/AudioPlayer.h"
#include "support/DeviceAttach.h"
#include "support/IldaWriter.h"
#include "support/VxsWriter.h"
#include "support/WavWriter.h"

namespace vorix::content {
namespace {

using ::vorix::testing::FrameNumberOf;
using ::vorix::testing::LoopbackAddress;

constexpr uint8_t kFirstAddress = 171;
constexpr int kDevices = 3;
constexpr int kFrames = 75;  // 3 s at 25 frames per second

uint64_t SteadyNs() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

void WaitMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// A frame a device started, as its play log says: its number, or kDark for a dark frame.
constexpr int kDark = -1;
struct Played {
    uint64_t startNs;
    int frame;
};

class FrameShowEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        InitDeviceLink();
        std::vector<devsim::SimDeviceConfig> configs;
        for (int d = 0; d < kDevices; ++d) {
            const auto last = static_cast<uint8_t>(kFirstAddress + d);
            devsim::SimDeviceConfig config = devsim::DefaultDeviceConfig(last);
            config.address = LoopbackAddress(last);
            configs.push_back(config);
        }
        host_ = std::make_unique<devsim::SimHost>(configs);
        std::string error;
        ASSERT_TRUE(host_->Start(error)) << error;
        for (const devsim::SimDeviceConfig& config : configs) {
            DeviceInfo record{};
            record.address = config.address;
            const DeviceHandle handle = OpenDevice(record, 0, 0);
            ASSERT_NE(handle, 0);
            handles_.push_back(handle);
        }
        WaitMs(300);  // the dark frame of each open is played before the show's frames
    }

    void TearDown() override {
        player_.reset();
        for (DeviceHandle handle : handles_) {
            CloseDevice(handle, close_options::kNoBlanking | close_options::kNoControlRecord);
        }
        if (host_) {
            host_->Stop();
        }
    }

    void MakePlayer(size_t devices = kDevices) {
        createdNs_ = SteadyNs();  // what the devices played before (the open's dark) is not logged
        player_ = std::make_unique<FrameShowPlayer>(
            std::vector<DeviceHandle>(handles_.begin(),
                                      handles_.begin() + static_cast<long>(devices)),
            output_, [this](std::string_view c, std::string* r) { return audio_.Send(c, r); },
            SystemClock());
    }

    std::string Path(const std::string& name) const { return (folder_.path() / name).string(); }

    // The ILDA file, the .VXS file (same frames at the same times) and the show file with the
    // audio named (none when empty).
    std::string WriteShow(const std::string& audio, int frames = kFrames) {
        ::vorix::testing::IldaWriter ilda;
        ::vorix::testing::VxsWriter vxs;
        for (int i = 0; i < frames; ++i) {
            ilda.Frame(5, ::vorix::testing::NumberedFrame(i, 200));
            vxs.Add(
                {::vorix::testing::NumberedPoints(i, 200), 20000, static_cast<uint32_t>(i * 40)});
        }
        EXPECT_TRUE(ilda.Save(Path("Frames.ILD")));
        EXPECT_TRUE(vxs.Save(Path("frames.vxs")));
        std::string text = "[Show]\nNumber_Of_Projectors=3\nOffset=0\n";
        if (!audio.empty()) {
            text += "Audio_File=" + audio + "\n";
        }
        text +=
            "[Projector_01]\nFrame_File=frames.ild\nScan_Speed=20000\n"
            "[Projector_02]\nFrame_File=Frames.ILD\nOffset=500\nScan_Speed=20000\n"
            "[Projector_03]\nFrame_File=frames.vxs\n";
        const std::string path = Path("show.ini");
        std::ofstream(path) << text;
        return path;
    }

    std::string WriteWav(int ms) {
        ::vorix::testing::WavTone tone;
        tone.frames = static_cast<uint32_t>(44100LL * ms / 1000);
        EXPECT_TRUE(::vorix::testing::WriteWav(Path("tone.wav"), tone));
        return "tone.wav";
    }

    // Ticks the player every 100 ms for ms.
    void PlayFor(int ms, bool loop = false, std::vector<PlayerTickOutcome>* outcomes = nullptr) {
        for (int t = 0; t < ms; t += 100) {
            WaitMs(100);
            const PlayerTickOutcome outcome = player_->PlayerTick(loop);
            if (outcomes != nullptr) {
                outcomes->push_back(outcome);
            }
        }
    }

    // Stops the devices' loop and reads what each played since the player was made.
    std::vector<std::vector<Played>> PlayLogs() {
        WaitMs(300);  // the last datagrams reach the devices
        host_->Stop();
        std::vector<std::vector<Played>> logs(kDevices);
        for (int d = 0; d < kDevices; ++d) {
            for (const devsim::PlayStart& start :
                 host_->stoppedDevice(static_cast<size_t>(d)).player().playLog()) {
                if (start.startNs < createdNs_) {
                    continue;
                }
                const bool lit = start.first.red + start.first.green + start.first.blue > 0;
                logs[d].push_back({start.startNs, lit ? FrameNumberOf(start.first.x) : kDark});
            }
        }
        return logs;
    }

    static std::vector<int> Frames(const std::vector<Played>& log) {
        std::vector<int> frames;
        for (const Played& p : log) {
            frames.push_back(p.frame);
        }
        return frames;
    }

    ::vorix::testing::ScratchFolder folder_{"vorix-frames"};
    std::unique_ptr<devsim::SimHost> host_;
    std::vector<DeviceHandle> handles_;
    AudioPlayer audio_;
    DeviceLinkFrameOutput output_;
    std::unique_ptr<FrameShowPlayer> player_;
    uint64_t createdNs_ = 0;
};

TEST_F(FrameShowEndToEnd, EachDevicePlaysItsFramesInOrderAndStopLeavesAllDark) {
    MakePlayer();
    player_->LoadShow(WriteShow(WriteWav(4000)), 25.0);
    ASSERT_TRUE(player_->TakeMessages().empty());
    ASSERT_EQ(player_->audioLengthMs(), 4000);
    player_->PlayPause();
    PlayFor(1500);
    player_->StopShow();
    const auto logs = PlayLogs();
    for (int d = 0; d < kDevices; ++d) {
        std::vector<int> frames = Frames(logs[d]);
        ASSERT_GE(frames.size(), 10u) << d;
        EXPECT_EQ(frames.back(), kDark) << d;
        frames.pop_back();
        EXPECT_TRUE(std::is_sorted(frames.begin(), frames.end())) << d;
        EXPECT_EQ(std::count(frames.begin(), frames.end(), kDark), 0) << d;
        // Projector 2 runs 500 ms (12.5 frames) ahead.
        EXPECT_LE(frames.front(), d == 1 ? 15 : 2) << d;
        EXPECT_GE(frames.front(), d == 1 ? 12 : 0) << d;
    }
}

TEST_F(FrameShowEndToEnd, PauseHoldsTheFrameAndTheAudio) {
    MakePlayer();
    player_->LoadShow(WriteShow(WriteWav(4000)), 25.0);
    player_->PlayPause();
    PlayFor(600);
    player_->PlayPause();
    ASSERT_EQ(player_->state(), PlayerState::kPaused);
    WaitMs(100);
    const uint64_t heldFrom = SteadyNs();
    std::string before;
    ASSERT_EQ(audio_.Send("status VorixAudio position", &before), AudioResult::kOk);
    PlayFor(500);
    std::string after;
    audio_.Send("status VorixAudio position", &after);
    EXPECT_EQ(before, after);
    const uint64_t heldTo = SteadyNs();
    player_->StopShow();
    const auto logs = PlayLogs();
    for (int d = 0; d < kDevices; ++d) {
        std::vector<int> held;
        for (const Played& p : logs[d]) {
            if (p.startNs > heldFrom && p.startNs < heldTo) {
                held.push_back(p.frame);
            }
        }
        // The frozen frame, sent again and again: the same number every time.
        ASSERT_FALSE(held.empty()) << d;
        EXPECT_EQ(std::count(held.begin(), held.end(), held.front()),
                  static_cast<long>(held.size()))
            << d;
        EXPECT_NE(held.front(), kDark) << d;
    }
}

TEST_F(FrameShowEndToEnd, SeekToTheEndThenLoopRestartsWithTheDevicesDarkBetween) {
    std::string audio = WriteWav(2000);
    if (std::system("command -v lame >/dev/null 2>&1") == 0) {
        const std::string command =
            "lame --quiet -b 64 '" + Path("tone.wav") + "' '" + Path("Tone.mp3") + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
        audio = "tone.MP3";  // another case than on disk
    }
    MakePlayer();
    player_->LoadShow(WriteShow(audio, 50), 25.0);
    ASSERT_TRUE(player_->TakeMessages().empty());
    ASSERT_NEAR(static_cast<double>(player_->audioLengthMs()), 2000.0, 80.0);
    player_->PlayPause();
    PlayFor(300);
    player_->SeekShow(999);
    EXPECT_GE(player_->positionMs(), 999 * player_->totalLengthMs() / 1000);
    std::vector<PlayerTickOutcome> outcomes;
    PlayFor(700, true, &outcomes);
    EXPECT_NE(std::find(outcomes.begin(), outcomes.end(), PlayerTickOutcome::kLooped),
              outcomes.end());
    EXPECT_EQ(player_->state(), PlayerState::kPlaying);
    player_->StopShow();
    const auto logs = PlayLogs();
    for (int d = 0; d < kDevices; ++d) {
        const std::vector<int> frames = Frames(logs[d]);
        SCOPED_TRACE(::testing::Message()
                     << "device " << d << ": " << ::testing::PrintToString(frames));
        // Lit frames of the first run, the late ones after the seek, dark, then the loop from
        // the start, dark at the end.
        const auto dark = std::find(frames.begin(), frames.end(), kDark);
        ASSERT_NE(dark, frames.end()) << d;
        ASSERT_NE(dark + 1, frames.end()) << d;
        EXPECT_GE(*(dark - 1), 45) << d;
        EXPECT_LE(*(dark + 1), d == 1 ? 15 : 2) << d;
        EXPECT_EQ(frames.back(), kDark) << d;
    }
}

TEST_F(FrameShowEndToEnd, ProjectorsLongerThanTheAudioPlayOnToTheirEndAndTheShowEnds) {
    // The audio ends after 1 s, the projectors' 50 frames after 2 s. Once the audio has ended
    // (its position stays at its length) the clock runs on: the devices go on through the later
    // frames and the show ends by itself, dark.
    MakePlayer();
    player_->LoadShow(WriteShow(WriteWav(1000), 50), 25.0);
    ASSERT_TRUE(player_->TakeMessages().empty());
    ASSERT_EQ(player_->audioLengthMs(), 1000);
    ASSERT_GT(player_->totalLengthMs(), 1900);
    player_->PlayPause();
    PlayerTickOutcome outcome = PlayerTickOutcome::kNothing;
    int64_t lastPosition = 0;
    bool passedTheAudio = false;
    for (int tick = 0; tick < 150 && outcome == PlayerTickOutcome::kNothing; ++tick) {
        WaitMs(100);
        outcome = player_->PlayerTick(false);
        if (outcome == PlayerTickOutcome::kNothing) {
            lastPosition = player_->positionMs();
            passedTheAudio = passedTheAudio || lastPosition > player_->audioLengthMs();
        }
    }
    EXPECT_TRUE(passedTheAudio) << "the position stays at the audio's end";
    ASSERT_EQ(outcome, PlayerTickOutcome::kEnded) << "stuck at " << lastPosition << " ms";
    EXPECT_EQ(player_->state(), PlayerState::kStopped);
    std::string audioMode;
    audio_.Send("status VorixAudio mode", &audioMode);
    EXPECT_EQ(audioMode, "stopped");
    const auto logs = PlayLogs();
    for (int d = 0; d < kDevices; ++d) {
        std::vector<int> frames = Frames(logs[d]);
        SCOPED_TRACE(::testing::Message()
                     << "device " << d << ": " << ::testing::PrintToString(frames));
        ASSERT_GE(frames.size(), 2u);
        EXPECT_EQ(frames.back(), kDark);
        frames.pop_back();
        EXPECT_TRUE(std::is_sorted(frames.begin(), frames.end()));
        EXPECT_EQ(std::count(frames.begin(), frames.end(), kDark), 0);
        // Well past the audio's 25 frames (projector 2, 500 ms ahead, past its 37), to the end.
        EXPECT_GE(frames.back(), 45);
        EXPECT_GE(std::count_if(frames.begin(), frames.end(),
                                [d](int f) { return f > (d == 1 ? 37 : 25); }),
                  5);
    }
}

TEST_F(FrameShowEndToEnd, StopsThatMustNotHang) {
    // More projectors than devices: only the two with a device play, and only they are waited
    // for. Projector 1 plays a frame; projector 2 waits ten minutes for its first one.
    ::vorix::testing::VxsWriter now;
    now.Add({::vorix::testing::NumberedPoints(1, 100), 10000, 0});
    ASSERT_TRUE(now.Save(Path("now.vxs")));
    ::vorix::testing::VxsWriter gap;
    gap.Add({::vorix::testing::NumberedPoints(2, 100), 10000, 600000});
    ASSERT_TRUE(gap.Save(Path("gap.vxs")));
    std::ofstream(Path("gap.ini"))
        << "[Show]\nNumber_Of_Projectors=3\n[Projector_01]\nFrame_File=now.vxs\n"
           "[Projector_02]\nFrame_File=gap.vxs\n[Projector_03]\nFrame_File=gap.vxs\n";
    MakePlayer(2);
    player_->LoadShow(Path("gap.ini"), 25.0);
    player_->PlayPause();
    PlayFor(500);
    auto stop = std::async(std::launch::async, [&] { player_->StopShow(); });
    ASSERT_EQ(stop.wait_for(std::chrono::seconds(10)), std::future_status::ready)
        << "StopShow hangs";
    const auto logs = PlayLogs();
    std::vector<int> first = Frames(logs[0]);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.back(), kDark);
    first.pop_back();
    EXPECT_EQ(std::count(first.begin(), first.end(), 1), static_cast<long>(first.size()));
    EXPECT_EQ(Frames(logs[1]), (std::vector<int>{kDark}));  // never lit, dark after the stop
    EXPECT_TRUE(logs[2].empty());
}

}  // namespace
}  // namespace vorix::content
