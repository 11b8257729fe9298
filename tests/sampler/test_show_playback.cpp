#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ScratchFolder.h"
#include "devicelink/DeviceTable.h"
#include "devicelink/OutputCorrectionHook.h"
#include "devicelink/SampleOutput.h"
#include "devicelink/SamplePackets.h"
#include "devicelink/Transport.h"
#include "sampler/ShowPlayback.h"
#include "support/SampleShowWriter.h"

namespace vorix::sampler {
namespace {

using testing::IndexOfSample;

class FakeTime final : public ShowTimeSource {
  public:
    int64_t now = 1000000;
    int64_t NowMs() override { return now; }
    void SleepMs(int ms) override { now += ms; }
};

// An audio whose position runs with the fake time while it plays.
class FakeAudio final : public ShowAudio {
  public:
    explicit FakeAudio(FakeTime& time) : time_(time) {}
    std::vector<std::string> sent;
    int64_t Position() const { return playing_ ? position_ + (time_.now - since_) : position_; }
    AudioResult Send(std::string_view command, std::string* reply) override {
        sent.emplace_back(command);
        const std::string text(command);
        if (text.starts_with("seek VorixAudio to ")) {
            position_ = std::stoll(text.substr(19));
            playing_ = false;
        } else if (text == "play VorixAudio") {
            position_ = Position();
            playing_ = true;
            since_ = time_.now;
        } else if (text == "stop VorixAudio" || text == "pause VorixAudio") {
            position_ = Position();
            playing_ = false;
        } else if (text == "status VorixAudio position" && reply != nullptr) {
            *reply = std::to_string(Position());
        }
        return AudioResult::kOk;
    }

  private:
    FakeTime& time_;
    int64_t position_ = 0;
    int64_t since_ = 0;
    bool playing_ = false;
};

constexpr int kSlot = 5;  // never opened in these tests

SampleRing& Ring() {
    return Devices().slots[kSlot].samples.outputRing;
}

// Takes blocks from the slot's ring as the transport worker does; the samples of the last.
std::vector<PackedSample> Drain(int blocks) {
    std::vector<uint8_t> datagram(2048);
    std::vector<PackedSample> samples;
    for (int b = 0; b < blocks; ++b) {
        const size_t length = TakeSampleBlock(kSlot, datagram.data(), 1, 0, false);
        if (length == 0) {
            break;
        }
        PackedSample block[wire::kSamplesPerBlock];
        wire::SampleBlockHeader header{};
        EXPECT_TRUE(wire::ParseSampleBlock(datagram.data(), length, header, block));
        samples.assign(block, block + wire::kSamplesPerBlock);
    }
    return samples;
}

class ShowPlaybackTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Devices().slots[kSlot].samples.Reset();
        path = (folder.path() / "s.lsd").string();
        ASSERT_TRUE(testing::WriteSampleStream(path, {100 * 10000, 3, 0, 6, 0}));  // 10 s
        ASSERT_EQ(stream.Open(path), SampleStreamOpen::kOk);
    }
    void TearDown() override {
        SetOutputCorrection(nullptr);
        Devices().slots[kSlot].samples.Reset();
    }
    // A show of the stream with windows for the offset and audioMs of audio.
    void Start(int64_t offsetMs, int64_t audioMs) {
        words.offsetMs.store(offsetMs);
        playback.SetShow(ComputeShowWindows(stream.lengthMs(), audioMs, offsetMs, true),
                         audioMs > 0, "open \"a.wav\" alias VorixAudio type MPEGVideo");
        playback.Attach(kSlot, &stream);
        playback.Begin(700);
        audio.sent.clear();
    }
    // The index the next sample sent carries.
    uint32_t NextSentIndex() {
        const SampleRing& ring = Ring();
        PackedSample next{};
        std::memcpy(next.bytes, ring.samples + ring.readPosition * kPackedSampleSize, 6);
        return IndexOfSample(next);
    }

    testing::ScratchFolder folder;
    std::string path;
    SampleStream stream;
    ShowClockWords words;
    FakeTime time;
    FakeAudio audio{time};
    ShowPlayback playback{words, time, &audio};
};

TEST_F(ShowPlaybackTest, WorkerStartWarmsTheAudioSilently) {
    words.offsetMs.store(0);
    playback.SetShow(ComputeShowWindows(10000, 5000, 0, true), true,
                     "open \"a.wav\" alias VorixAudio type MPEGVideo");
    const int64_t before = time.now;
    playback.Begin(700);
    EXPECT_EQ(audio.sent,
              (std::vector<std::string>{"open \"a.wav\" alias VorixAudio type MPEGVideo",
                                        "set VorixAudio time format milliseconds",
                                        "setaudio VorixAudio volume to 0", "seek VorixAudio to 0",
                                        "play VorixAudio", "stop VorixAudio",
                                        "setaudio VorixAudio volume to 700"}));
    EXPECT_EQ(time.now - before, 10);
    EXPECT_EQ(words.audioState.load(), static_cast<int>(AudioState::kStopped));
}

// Where the first pass puts audio and laser for an offset, and what the device sends first.
TEST_F(ShowPlaybackTest, FirstPassPerOffset) {
    struct Case {
        int64_t offset;
        int64_t audioMs;
        int64_t seekTarget;
        std::vector<std::string> commands;
        bool deviceStarts;
        uint32_t firstIndex;
    };
    const Case cases[] = {
        // The audio starts 50 ms ahead; the clock then reads it.
        {0,
         5000,
         0,
         {"seek VorixAudio to 50", "play VorixAudio", "status VorixAudio position"},
         true,
         5000},
        {2000,
         5000,
         0,
         {"seek VorixAudio to 50", "play VorixAudio", "status VorixAudio position"},
         false,
         0},
        {2000,
         5000,
         2500,
         {"seek VorixAudio to 2550", "play VorixAudio", "status VorixAudio position"},
         true,
         55000},
        {-2000, 5000, 0, {}, true, 0},  // the laser first, the audio still outside its window
        {-2000,
         5000,
         2100,
         {"seek VorixAudio to 150", "play VorixAudio", "status VorixAudio position"},
         true,
         215000},
        {0, 0, 3000, {}, true, 300000},
        {1000, 0, 500, {}, false, 0},  // without audio the offset delays the laser
    };
    for (const Case& c : cases) {
        SetUp();
        Start(c.offset, c.audioMs);
        words.Seek(c.seekTarget);
        const uint32_t readBefore = Ring().readCounter.load();
        playback.Pass();
        EXPECT_EQ(audio.sent, c.commands) << c.offset << " " << c.seekTarget;
        EXPECT_EQ(words.seekRequest.load(), 0);
        const bool started = Ring().writeCounter.load() - readBefore >= kRestartSamples;
        EXPECT_EQ(started, c.deviceStarts) << c.offset << " " << c.seekTarget;
        if (started) {
            EXPECT_EQ(NextSentIndex(), c.firstIndex) << c.offset << " " << c.seekTarget;
            EXPECT_EQ(Devices().slots[kSlot].frames.streamMode.load(), kStreamSampleRing);
        }
        TearDown();
    }
}

// Refill up to 63,999 waiting samples in stream order across the ring's end, with the device
// neither ahead nor behind.
TEST_F(ShowPlaybackTest, RefillFollowsTheDeviceInStreamOrder) {
    Start(0, 0);
    words.Seek(0);
    playback.Pass();
    uint32_t expected = 0;
    for (int step = 0; step < 300; ++step) {
        // 20 ms of blocks, then a pass.
        for (int b = 0; b < 10; ++b) {
            const std::vector<PackedSample> block = Drain(1);
            ASSERT_EQ(block.size(), wire::kSamplesPerBlock);
            for (const PackedSample& s : block) {
                ASSERT_EQ(IndexOfSample(s), expected++) << step;
            }
        }
        time.now += 20;
        playback.Pass();
        const uint32_t waiting = Ring().writeCounter.load() - Ring().readCounter.load();
        ASSERT_GE(waiting, kRefillBelow - 2000) << step;
        ASSERT_LE(waiting, kRefillTo) << step;
        EXPECT_EQ(words.lastDrift.load(), 0) << step;
    }
    EXPECT_EQ(words.restarts.load(), 1);
}

// A device behind asks for a catch-up block and a short wait; more than 100 ms apart restarts
// every device at the laser time then.
TEST_F(ShowPlaybackTest, DriftCatchUpAndResynchronise) {
    Start(0, 0);
    words.Seek(0);
    playback.Pass();
    Drain(100);  // 200 ms sent
    struct Case {
        int64_t clockMs;  // laser time at the pass
        int wait;
        bool catchUp;
        int seekAfter;
    };
    const Case cases[] = {{200, 10, false, 0}, {201, 1, true, 0},  {300, 1, true, 0},
                          {301, 10, false, 3}, {99, 10, false, 3}, {100, 10, false, 0}};
    for (const Case& c : cases) {
        words.seekRequest.store(0);
        Devices().slots[kSlot].samples.sampleCatchUp.store(0);
        time.now += c.clockMs - words.showTime.load();
        EXPECT_EQ(playback.Pass(), c.wait) << c.clockMs;
        EXPECT_EQ(Devices().slots[kSlot].samples.sampleCatchUp.load() != 0, c.catchUp) << c.clockMs;
        EXPECT_EQ(words.seekRequest.load(), c.seekAfter) << c.clockMs;
    }
    // The resynchronisation restarts at the laser time.
    time.now += 1000;
    words.seekRequest.store(3);
    playback.Pass();
    EXPECT_EQ(NextSentIndex(), static_cast<uint32_t>(words.laserTime.load() * 100));
}

TEST_F(ShowPlaybackTest, EmptyRingRestartsAtTheLaserTime) {
    Start(0, 0);
    words.Seek(0);
    playback.Pass();
    Ring().readCounter.store(Ring().writeCounter.load());  // the device took everything
    time.now += 1234;
    playback.Pass();
    EXPECT_EQ(words.restarts.load(), 2);
    EXPECT_EQ(NextSentIndex(), 123400u);
}

// Past its stream's end a device gets blank centre samples, not what the ring held before.
TEST_F(ShowPlaybackTest, PastTheStreamEndIsDark) {
    Start(0, 0);
    words.Seek(9900);  // 100 ms left
    playback.Pass();
    const std::vector<PackedSample> tail = Drain(50);  // 100 ms: the end of the stream
    EXPECT_TRUE(testing::SampleLit(tail.back()));
    for (const PackedSample& s : Drain(1)) {
        EXPECT_EQ(std::memcmp(s.bytes, kBlankCentreSample.bytes, 6), 0);
    }
}

// The pause loop: the last samples sent, returning dark to its start, sent again and again as
// they are, whatever the correction; resume restarts the device where the pause began.
TEST_F(ShowPlaybackTest, PauseLoopIsSentUncorrectedAndResumeGoesOnFromThePause) {
    // A correction that reddens every sample by one step: applied twice, it would show.
    SetOutputCorrection([](SampleRing& ring, uint32_t, uint32_t count, const ProjectorCorrection&) {
        for (uint32_t i = 0; i < count; ++i) {
            ring.samples[((ring.readPosition + i) % kSampleRingCapacity) * 6 + 3] += 1;
        }
    });
    Start(0, 5000);
    words.Seek(1000);
    playback.Pass();
    Drain(100);  // 20,000 samples sent, each corrected once
    words.pauseSamples.store(3000);
    time.now += 200;
    playback.Pass();
    audio.sent.clear();
    playback.PauseOnce();
    EXPECT_EQ(audio.sent, (std::vector<std::string>{"pause VorixAudio"}));
    const SlotSampleRings& rings = Devices().slots[kSlot].samples;
    ASSERT_EQ(rings.pauseLoopLength.load(), 3000u);
    const uint32_t lastSent = 105000 + 20000 - 1;  // from 1,050 ms (the audio's lead) on
    for (uint32_t i = 0; i < 3000; ++i) {
        const PackedSample& s = rings.pauseLoop[i];
        const bool dark = i < 100 || i >= 2950;
        EXPECT_EQ(testing::SampleLit(s), !dark) << i;
        if (i >= 50) {
            EXPECT_EQ(IndexOfSample(s), lastSent - 2999 + i) << i;  // the samples sent last
        }
        if (!dark) {
            EXPECT_EQ(SampleRed(s), testing::kIndexedRed + 1) << i;  // corrected once
        }
    }
    // The return move runs from the last point towards sample 50.
    EXPECT_EQ(SampleX(rings.pauseLoop[0]), SampleX(rings.pauseLoop[2999]));
    const uint32_t readBefore = Ring().readCounter.load();
    for (int pass = 0; pass < 3; ++pass) {
        for (int b = 0; b < 15; ++b) {
            const std::vector<PackedSample> block = Drain(1);
            ASSERT_EQ(block.size(), 200u);
            EXPECT_EQ(std::memcmp(block.data(), rings.pauseLoop + b * 200, 1200), 0)
                << pass << " " << b;
        }
    }
    EXPECT_EQ(Ring().readCounter.load(), readBefore);
    EXPECT_EQ(SampleRed(rings.pauseLoop[1000]), testing::kIndexedRed + 1);  // still once

    const int64_t pausedAt = words.showTime.load();
    time.now += 5000;  // the pause lasts
    playback.Resume();
    EXPECT_EQ(rings.pauseLoopLength.load(), 0u);
    audio.sent.clear();
    playback.Pass();
    EXPECT_EQ(audio.sent[0], "seek VorixAudio to " + std::to_string(pausedAt + 50));
    EXPECT_EQ(audio.sent[1], "play VorixAudio");
    EXPECT_EQ(NextSentIndex(), static_cast<uint32_t>((pausedAt + 50) * 100));
}

// A pause right after a start loops only over what was sent since; too little gives a dark loop.
TEST_F(ShowPlaybackTest, PauseRightAfterAStartLoopsOnlyWhatWasSent) {
    Start(0, 0);
    words.Seek(0);
    playback.Pass();
    Drain(5);  // 1,000 samples
    playback.PauseOnce();
    const SlotSampleRings& rings = Devices().slots[kSlot].samples;
    ASSERT_EQ(rings.pauseLoopLength.load(), 1000u);
    EXPECT_EQ(IndexOfSample(rings.pauseLoop[500]), 500u);
    playback.Resume();
    words.Seek(0);
    playback.Pass();
    Drain(1);
    playback.PauseOnce();
    ASSERT_EQ(rings.pauseLoopLength.load(), 200u);
    for (uint32_t i = 0; i < 200; ++i) {
        EXPECT_FALSE(testing::SampleLit(rings.pauseLoop[i])) << i;
    }
}

TEST_F(ShowPlaybackTest, VolumeAndTheEndOfTheAudioWindow) {
    Start(0, 1000);
    words.Seek(0);
    playback.Pass();
    words.pendingVolume.store(250);
    audio.sent.clear();
    time.now += 10;
    playback.Pass();
    EXPECT_EQ(audio.sent.back(), "setaudio VorixAudio volume to 250");
    EXPECT_EQ(words.pendingVolume.load(), -1);
    audio.sent.clear();
    time.now += 1000;  // the audio has ended (the fake runs on; the window says stop)
    playback.Pass();
    EXPECT_EQ(audio.sent,
              (std::vector<std::string>{"status VorixAudio position", "stop VorixAudio"}));
    playback.End();
}

}  // namespace
}  // namespace vorix::sampler
