// The recording duty against a ring whose writer starts a new run of the stream: the cut lands
// in the file exactly where the new run's first sample is, however the duty and the writer
// interleave.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <vector>

#include "devicelink/CapturePackets.h"
#include "devicelink/DeviceSlot.h"
#include "devsim/CaptureSignal.h"
#include "sampler/RecordingTrack.h"
#include "sampler/SampleFile.h"
#include "sampler/SamplePacketStore.h"

namespace vorix::sampler {
namespace {

constexpr uint16_t kPacket = 500;
constexpr uint32_t kNewRun = 900000;

class RunBegunDuringADuty : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        rings_->Reset();
        ResetCapture(ring());
        RecordingTrack::SkipToNewest(ring());
        path_ = std::filesystem::path(::testing::TempDir()) / "run-begun-during-a-duty.lsd";
        ASSERT_TRUE(track_.Open(path_.string(), 6));
    }
    void TearDown() override { std::filesystem::remove(path_); }

    SampleRing& ring() { return rings_->recordingRing; }

    void Store(uint32_t firstIndex) {
        devsim::CaptureSignal signal;
        signal.elementSize = 6;
        std::vector<uint8_t> plain(size_t{kPacket} * 6);
        for (uint32_t s = 0; s < kPacket; ++s) {
            signal.Sample(firstIndex + s, plain.data() + s * 6);
        }
        std::vector<uint8_t> datagram(wire::kCaptureHeaderLength + plain.size());
        const wire::CapturePacketHeader header{
            ++sequence_, 1000 + sequence_, firstIndex, kPacket,
            wire::CaptureFlags(wire::kCaptureFormatPacked, false)};
        datagram.resize(wire::BuildCapturePacket(datagram.data(), header, plain.data(), 6));
        ASSERT_EQ(StoreSamplePacket(datagram.data(), datagram.size(), ring(), RingRole::Recording,
                                    readerLock_),
                  StoreOutcome::InOrder);
    }

    // The writer's first half of a resynchronisation: the run is announced, its samples are not
    // in the ring yet.
    void AnnounceRun(uint32_t firstIndex) {
        SampleCapture& capture = ring().capture;
        const uint32_t runs = capture.runs.load();
        capture.run[runs % kCaptureRunSlots].counter.store(ring().writeCounter.load());
        capture.run[runs % kCaptureRunSlots].index.store(firstIndex);
        capture.expectedIndex.store(firstIndex);
        capture.runs.store(runs + 1);
    }

    std::unique_ptr<SlotSampleRings> rings_ = std::make_unique<SlotSampleRings>();
    std::mutex readerLock_;
    RecordingTrack track_;
    std::filesystem::path path_;
    uint32_t sequence_ = 0;
};

// Parameter: whether the file already holds samples when the run begins (otherwise the duty
// that meets the new run is the recording's first).
TEST_P(RunBegunDuringADuty, CutsTheFileWhereTheNewRunBegins) {
    uint32_t oldSamples = 0;
    if (GetParam()) {
        for (; oldSamples < 3000; oldSamples += kPacket) {
            Store(oldSamples);
        }
        track_.Duty(ring(), readerLock_);
    }
    for (const uint32_t end = oldSamples + 1500; oldSamples < end; oldSamples += kPacket) {
        Store(oldSamples);
    }
    AnnounceRun(kNewRun);
    track_.Duty(ring(), readerLock_);  // takes old samples only: the newest are held back
    for (uint32_t s = 0; s < 4 * kPacket; s += kPacket) {
        Store(kNewRun + s);
    }
    track_.Duty(ring(), readerLock_);
    track_.Close();

    const LossReport& report = track_.report();
    ASSERT_EQ(report.cuts, 1u);
    ASSERT_EQ(report.entries.size(), 1u);
    EXPECT_EQ(report.entries[0].fileSample, oldSamples);
    EXPECT_EQ(report.entries[0].streamIndex, kNewRun);
    EXPECT_EQ(report.firstStreamIndex, 0u);
    ASSERT_EQ(report.samplesWritten, oldSamples + 4 * kPacket - kHeldBack);

    std::ifstream in(path_, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    ASSERT_EQ(bytes.size(), kSampleFileHeaderLength + report.samplesWritten * 6);
    devsim::CaptureSignal signal;
    signal.elementSize = 6;
    for (uint32_t j = 0; j < report.samplesWritten; ++j) {
        uint8_t expected[6];
        signal.Sample(j < oldSamples ? j : kNewRun + (j - oldSamples), expected);
        ASSERT_EQ(std::memcmp(bytes.data() + kSampleFileHeaderLength + j * 6, expected, 6), 0)
            << "file sample " << j;
    }
}

INSTANTIATE_TEST_SUITE_P(FileAlreadyStarted, RunBegunDuringADuty, ::testing::Bool());

}  // namespace
}  // namespace vorix::sampler
