// Playing sampler shows end to end on simulated output devices over loopback, with the audio on
// the null output: every device receives its stream in order and in step with the others, a
// seek moves all of them and the audio, the laser waits for its offset, a pause repeats a dark-
// returning loop, and STOP (also from the pause) leaves the devices out of sample output and
// dark. The streams carry their sample indices, so each received sample tells its show time.
// Shows with 20 s of audio (WAV, MP3 made with lame, speech made with espeak-ng) play into their
// last seconds after a seek and end by themselves.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ScratchFolder.h"
#include "devicelink/DeviceClose.h"
#include "devicelink/DeviceLink.h"
#include "devicelink/DeviceOpen.h"
#include "devicelink/DeviceSlot.h"
#include "devicelink/ReconnectWatchdog.h"
#include "devsim/SimHost.h"
#include "platform/AudioPlayer.h"
#include "sampler/Sampler.h"
#include "sampler/ShowPlayer.h"
#include "support/ChildProcess.h"
#include "support/DeviceAttach.h"
#include "support/SampleShowWriter.h"
#include "support/WavWriter.h"

namespace vorix::sampler {
namespace {

using testing::IndexOfSample;
using testing::LoopbackAddress;
using testing::SampleLit;

constexpr uint8_t kFirstAddress = 151;

// Under ThreadSanitizer a device may fall so far behind that the player restarts the devices
// (as it should): such a run is good for what the thread checker watches, not for counting
// the restarts.
#if defined(__SANITIZE_THREAD__)
constexpr bool kSlowedDown = true;
#else
constexpr bool kSlowedDown = false;
#endif
constexpr int kDevices = 3;

double SteadyMs() {
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void WaitMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// One lit sample as a device received it.
struct LitSample {
    double arrivalMs;
    uint32_t index;
};

// The median over b's samples (every 200th) of a's index at the same arrival minus b's: how far
// a is ahead of b in show time.
double MedianIndexDifference(const std::vector<LitSample>& a, const std::vector<LitSample>& b) {
    std::vector<double> differences;
    size_t j = 0;
    for (size_t i = 0; i < b.size(); i += 200) {
        while (j + 1 < a.size() && a[j].arrivalMs < b[i].arrivalMs) {
            ++j;
        }
        if (j + 1 < a.size()) {
            differences.push_back(static_cast<double>(a[j].index) - b[i].index);
        }
    }
    if (differences.empty()) {
        return 1e9;
    }
    std::nth_element(differences.begin(), differences.begin() + differences.size() / 2,
                     differences.end());
    return differences[differences.size() / 2];
}

class ShowPlaybackEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        InitDeviceLink();
        std::vector<devsim::SimDeviceConfig> configs;
        for (int d = 0; d < kDevices; ++d) {
            const uint8_t last = static_cast<uint8_t>(kFirstAddress + d);
            devsim::SimDeviceConfig config = devsim::DefaultDeviceConfig(last);
            config.address = LoopbackAddress(last);
            config.optionFlags = 2;       // plays, never records
            config.keptSamples = 500000;  // 5 s of samples
            configs.push_back(config);
        }
        host_ = std::make_unique<devsim::SimHost>(configs);
        std::string error;
        ASSERT_TRUE(host_->Start(error)) << error;
        std::vector<DeviceHandle> outputs;
        for (const devsim::SimDeviceConfig& config : configs) {
            DeviceInfo record{};
            record.address = config.address;
            const DeviceHandle handle = OpenDevice(record, 0, 0);
            ASSERT_NE(handle, 0);
            outputs.push_back(handle);
            ids_.push_back(SlotOf(handle)->device.identityText);
        }
        handles_ = outputs;
        player_->SetOutputs(outputs);
    }

    void TearDown() override {
        player_->Stop();
        for (DeviceHandle handle : handles_) {
            CloseDevice(handle, close_options::kNoBlanking | close_options::kNoControlRecord);
        }
        if (host_) {
            host_->Stop();
        }
    }

    // Two streams (4 s and 3 s): devices 1 and 2 play the first, device 3 the second.
    std::string WriteShow(int audioMs, const std::string& offset = "0") {
        const std::string a = (folder_.path() / "show_01.lsd").string();
        const std::string b = (folder_.path() / "show_02.lsd").string();
        EXPECT_TRUE(testing::WriteSampleStream(a, {400000, 3, 0, 6, 0}));
        EXPECT_TRUE(testing::WriteSampleStream(b, {300000, 3, 3, 9, 0}));
        testing::ShowFileSpec spec;
        if (audioMs > 0) {
            testing::WavTone tone;
            tone.frames = static_cast<uint32_t>(44100LL * audioMs / 1000);
            EXPECT_TRUE(testing::WriteWav((folder_.path() / "tone.wav").string(), tone));
            spec.audioFile = "tone.wav";
        }
        spec.audioOffset = offset;
        spec.streams = {{"show_01.lsd", "R1", "", ""}, {"show_02.lsd", "R2", "", ""}};
        spec.projectors = {
            {"01", ids_[0], "", ""}, {"01", ids_[1], "", ""}, {"02", ids_[2], "", ""}};
        const std::string path = (folder_.path() / "show.ini").string();
        EXPECT_TRUE(testing::WriteShowFile(path, spec));
        return path;
    }

    // Stops the devices' loop: what each received, its lit samples in arrival order.
    std::vector<std::vector<LitSample>> ReceivedSamples() {
        host_->Stop();
        std::vector<std::vector<LitSample>> all(kDevices);
        for (int d = 0; d < kDevices; ++d) {
            for (const devsim::ReceivedBlock& block :
                 host_->stoppedDevice(static_cast<size_t>(d)).samples().LastBlocks()) {
                for (uint16_t s = 0; s < block.sampleCount; ++s) {
                    if (SampleLit(block.samples[s])) {
                        all[d].push_back({block.arrivalMs, IndexOfSample(block.samples[s])});
                    }
                }
            }
        }
        return all;
    }

    // The samples run on in order but for the jump of the seek, made at seekAt (steady ms) to
    // show time target: it lands there 50 ms on (the audio's lead). A slowed-down run may
    // restart its devices, which adds jumps; one of them must still be the seek's.
    void ExpectTheSeeksJump(const std::vector<LitSample>& samples, double seekAt, int64_t target,
                            int device) {
        int jumps = 0;
        bool landed = false;
        for (size_t i = 1; i < samples.size(); ++i) {
            if (samples[i].index == samples[i - 1].index + 1) {
                continue;
            }
            ++jumps;
            const bool late = samples[i].arrivalMs >= seekAt - 20;
            const bool there = std::abs(samples[i].index - (target + 50) * 100.0) <= 3000.0;
            landed = landed || (late && there);
            if (!kSlowedDown) {
                EXPECT_TRUE(late) << device << " jumped before the seek";
                EXPECT_TRUE(there) << device << " jumped to " << samples[i].index;
            }
        }
        EXPECT_TRUE(landed) << device;
        if (!kSlowedDown) {
            EXPECT_EQ(jumps, 1) << device;
        }
    }

    void ExpectOutOfSampleOutputAndDark() {
        for (int d = 0; d < kDevices; ++d) {
            devsim::SimDevice& device = host_->stoppedDevice(static_cast<size_t>(d));
            EXPECT_EQ(device.control().sampleMode(), devsim::SampleMode::Off) << d;
            const auto& frame = device.player().LastPlayedFrame();
            ASSERT_FALSE(frame.points.empty()) << d;
            for (const LaserPoint& point : frame.points) {
                EXPECT_EQ(point.red + point.green + point.blue, 0) << d;
            }
        }
    }

    testing::ScratchFolder folder_{"vorix-show"};
    std::unique_ptr<devsim::SimHost> host_;
    std::vector<DeviceHandle> handles_;
    std::vector<std::string> ids_;
    AudioPlayer audioPlayer_;
    PlayerShowAudio audio_{audioPlayer_};
    LinkShowDeviceControl control_;
    SteadyShowTime time_;
    std::unique_ptr<ShowPlayer> player_ = std::make_unique<ShowPlayer>(&audio_, control_, time_);
};

TEST_F(ShowPlaybackEndToEnd, DevicesFollowTheirStreamsAndASeekInStepWithTheAudio) {
    const LoadedDacShow& show = player_->Load(WriteShow(5000));
    ASSERT_TRUE(show.messages.empty());
    ASSERT_EQ(show.audio.lengthMs, 5000);
    ASSERT_EQ(show.streamMap, (std::vector<int>{0, 0, 1}));
    ASSERT_EQ(player_->Play(0), PlayStep::kStarted);
    WaitMs(1200);
    EXPECT_EQ(WatchdogParkedNow(), 0u);
    // The show is as long as its laser (the audio is cut): half of it.
    const int64_t target = 500 * show.windows.showLength / 1000;
    player_->Seek(500);
    const double seekAt = SteadyMs();
    WaitMs(800);
    std::string position;
    ASSERT_EQ(audioPlayer_.Send("status VorixAudio position", &position), AudioResult::kOk);
    EXPECT_NEAR(std::atoi(position.c_str()), target + 50 + (SteadyMs() - seekAt), 150);
    player_->Stop();
    EXPECT_EQ(SharedSamplerState().load(), SamplerState::Idle);

    const auto received = ReceivedSamples();
    for (int d = 0; d < kDevices; ++d) {
        const std::vector<LitSample>& samples = received[d];
        ASSERT_GT(samples.size(), 150000u) << d;
        // From the start (50 ms in: the audio's lead), in order, with one jump at the seek.
        EXPECT_LE(samples.front().index, 5000u + 200u) << d;
        ExpectTheSeeksJump(samples, seekAt, target, d);
    }
    // In step: at the same moments the devices send the same show time. The median over the
    // run, so that a moment the busy receiving thread was late does not count.
    for (int d = 1; d < kDevices; ++d) {
        EXPECT_LT(std::abs(MedianIndexDifference(received[0], received[d])), 500.0) << d;
    }
    ExpectOutOfSampleOutputAndDark();
}

TEST_F(ShowPlaybackEndToEnd, OffsetDelaysTheLaserWithoutAudio) {
    player_->Load(WriteShow(0));
    player_->SetOffsetSteps(10);  // 500 ms
    const double start = SteadyMs();
    ASSERT_EQ(player_->Play(0), PlayStep::kStarted);
    WaitMs(900);
    player_->Stop();
    const auto received = ReceivedSamples();
    for (int d = 0; d < kDevices; ++d) {
        ASSERT_FALSE(received[d].empty()) << d;
        EXPECT_LE(received[d].front().index, 1000u) << d;  // the first pass in the window
        EXPECT_GE(received[d].front().arrivalMs - start, 450.0) << d;
    }
    ExpectOutOfSampleOutputAndDark();
}

// The pause repeats the last 3,000 samples sent with a dark return; the audio stands still;
// STOP from the pause darkens.
TEST_F(ShowPlaybackEndToEnd, PauseLoopsAndStopsFromThePause) {
    player_->Load(WriteShow(5000));
    ASSERT_EQ(player_->Play(0), PlayStep::kStarted);
    WaitMs(700);
    ASSERT_EQ(player_->Play(0), PlayStep::kPaused);
    WaitMs(100);
    std::string before;
    audioPlayer_.Send("status VorixAudio position", &before);
    WaitMs(500);
    std::string after;
    audioPlayer_.Send("status VorixAudio position", &after);
    EXPECT_EQ(before, after);
    player_->Stop();
    host_->Stop();
    for (int d = 0; d < kDevices; ++d) {
        const auto blocks = host_->stoppedDevice(static_cast<size_t>(d)).samples().LastBlocks();
        ASSERT_GT(blocks.size(), 200u) << d;
        // Before the blank frame of STOP: a loop of 15 blocks, the same block at the same place
        // of every pass (the block counter tells the place, also past a lost datagram).
        std::map<uint32_t, const devsim::ReceivedBlock*> byPlace;
        for (size_t b = blocks.size() - 120; b < blocks.size(); ++b) {
            const auto [at, first] = byPlace.try_emplace(blocks[b].blockCounter % 15, &blocks[b]);
            if (!first) {
                ASSERT_EQ(std::memcmp(at->second->samples.data(), blocks[b].samples.data(),
                                      sizeof blocks[b].samples),
                          0)
                    << d << " " << b;
            }
        }
        ASSERT_EQ(byPlace.size(), 15u) << d;
        int dark = 0;
        for (const auto& [place, block] : byPlace) {
            for (const PackedSample& s : block->samples) {
                dark += SampleLit(s) ? 0 : 1;
            }
        }
        EXPECT_EQ(dark, 150) << d;  // the return move and the darkened ends
    }
    ExpectOutOfSampleOutputAndDark();
}

// Removing a device's stream while playing stops its sample output; choosing it again starts
// the device at the show time then in force, in step with the others.
TEST_F(ShowPlaybackEndToEnd, ADeviceLeavesAndRejoinsWhilePlaying) {
    player_->Load(WriteShow(0));
    ASSERT_EQ(player_->Play(0), PlayStep::kStarted);
    WaitMs(500);
    player_->SetStream(2, -1);
    WaitMs(100);
    const uint64_t stopped = host_->device(2).counters().sampleBlocks;
    WaitMs(300);
    EXPECT_EQ(host_->device(2).counters().sampleBlocks, stopped);
    player_->SetStream(2, 1);
    WaitMs(500);
    EXPECT_GT(host_->device(2).counters().sampleBlocks, stopped + 100);
    player_->Stop();
    const auto received = ReceivedSamples();
    // Well before the end: STOP darkens the devices one after the other.
    ASSERT_GT(received[2].size(), 30000u);
    const std::vector<LitSample> rejoined(received[2].end() - 30000, received[2].end() - 10000);
    EXPECT_LT(std::abs(MedianIndexDifference(received[0], rejoined)), 500.0);
    ExpectOutOfSampleOutputAndDark();
}

// The audio of a show, made at test time.
enum class AudioKind : uint8_t { kWav, kMp3, kSpeech };

struct AudioCase {
    const char* name;
    AudioKind kind;
};

// Makes the audio file name in folder; its length in ms (0: the tool is missing).
int64_t MakeAudio(AudioKind kind, const std::filesystem::path& folder, const std::string& name) {
    const std::string wav = (folder / "tone.wav").string();
    const std::string out = (folder / name).string();
    testing::WavTone tone;
    tone.frames = 44100 * 20;  // 20.000 s
    switch (kind) {
        case AudioKind::kWav:
            return testing::WriteWav(out, tone) ? 20000 : 0;
        case AudioKind::kMp3:
            if (std::system("command -v lame >/dev/null 2>&1") != 0 ||
                !testing::WriteWav(wav, tone) ||
                std::system(("lame --quiet -b 64 '" + wav + "' '" + out + "'").c_str()) != 0) {
                return 0;
            }
            return 20000;
        case AudioKind::kSpeech: {
            if (std::system("command -v espeak-ng >/dev/null 2>&1") != 0) {
                return 0;
            }
            // Slow speech of some seconds; its length is what the WAV file holds.
            int status = 0;
            testing::RunCommand("espeak-ng -s 90 -w '" + out +
                                    "' 'The laser show starts now. Three, two, one. The show "
                                    "plays in step with this voice until its very end.'",
                                &status);
            std::ifstream in(out, std::ios::binary);
            char header[44];
            if (status != 0 || !in.read(header, sizeof header)) {
                return 0;
            }
            uint32_t byteRate = 0;
            std::memcpy(&byteRate, header + 28, 4);
            const auto size = static_cast<int64_t>(std::filesystem::file_size(out)) - 44;
            return byteRate == 0 ? 0 : size * 1000 / byteRate;
        }
    }
    return 0;
}

class ShowAudioEndToEnd : public ShowPlaybackEndToEnd,
                          public ::testing::WithParamInterface<AudioCase> {};

// The show's streams are as long as its audio: the show plays to the audio's end. A seek to
// 1.5 s before the end moves all three devices and the audio there; the show then ends by
// itself, and the devices are out of sample output and dark.
TEST_P(ShowAudioEndToEnd, PlaysIntoItsLastSecondsAndEnds) {
    const std::string audioName = GetParam().kind == AudioKind::kMp3 ? "audio.mp3" : "audio.wav";
    const int64_t audioMs = MakeAudio(GetParam().kind, folder_.path(), audioName);
    if (audioMs == 0) {
        GTEST_SKIP() << "the tool making this audio is not installed";
    }
    const auto samples = static_cast<uint32_t>(audioMs * 100);
    ASSERT_TRUE(testing::WriteSampleStream((folder_.path() / "show_01.lsd").string(),
                                           {samples, 3, 0, 6, 0}));
    ASSERT_TRUE(testing::WriteSampleStream((folder_.path() / "show_02.lsd").string(),
                                           {samples, 3, 3, 9, 0}));
    testing::ShowFileSpec spec;
    spec.audioFile = audioName;
    spec.streams = {{"show_01.lsd", "R1", "", ""}, {"show_02.lsd", "R2", "", ""}};
    spec.projectors = {{"01", ids_[0], "", ""}, {"01", ids_[1], "", ""}, {"02", ids_[2], "", ""}};
    const std::string path = (folder_.path() / "show.ini").string();
    ASSERT_TRUE(testing::WriteShowFile(path, spec));

    const LoadedDacShow& show = player_->Load(path);
    ASSERT_TRUE(show.messages.empty());
    // The decoder's length: MP3 frames and encoder padding may add a few tens of ms.
    EXPECT_NEAR(show.audio.lengthMs, audioMs, 100);
    const int64_t showLength = show.windows.showLength;
    ASSERT_GE(showLength, audioMs - 10);
    ASSERT_EQ(player_->Play(0), PlayStep::kStarted);
    WaitMs(600);
    const int position = static_cast<int>((showLength - 1500) * 1000 / showLength);
    const int64_t target = position * showLength / 1000;
    player_->Seek(position);
    const double seekAt = SteadyMs();
    WaitMs(600);
    std::string heard;
    ASSERT_EQ(audioPlayer_.Send("status VorixAudio position", &heard), AudioResult::kOk);
    EXPECT_NEAR(std::atoi(heard.c_str()), target + 50 + (SteadyMs() - seekAt), 200);
    EXPECT_EQ(WatchdogParkedNow(), 0u);
    // The display's timer ends the show.
    TickOutcome outcome = TickOutcome::kNothing;
    for (int i = 0; i < 200 && outcome != TickOutcome::kEnded; ++i) {
        WaitMs(40);
        outcome = player_->Tick(false);
    }
    EXPECT_EQ(outcome, TickOutcome::kEnded);
    EXPECT_EQ(SharedSamplerState().load(), SamplerState::Idle);

    const auto received = ReceivedSamples();
    for (int d = 0; d < kDevices; ++d) {
        const std::vector<LitSample>& got = received[d];
        ASSERT_GT(got.size(), 100000u) << d;
        EXPECT_LE(got.front().index, 5000u + 200u) << d;  // from the start
        ExpectTheSeeksJump(got, seekAt, target, d);
        // Up to the stream's last second.
        EXPECT_GT(got.back().index + 100000u, samples) << d;
    }
    ExpectOutOfSampleOutputAndDark();
}

INSTANTIATE_TEST_SUITE_P(Audio, ShowAudioEndToEnd,
                         ::testing::Values(AudioCase{"Wav20s", AudioKind::kWav},
                                           AudioCase{"Mp320s", AudioKind::kMp3},
                                           AudioCase{"Speech", AudioKind::kSpeech}),
                         [](const ::testing::TestParamInfo<AudioCase>& row) {
                             return std::string(row.param.name);
                         });

}  // namespace
}  // namespace vorix::sampler
