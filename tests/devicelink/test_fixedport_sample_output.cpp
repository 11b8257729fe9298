// Sample-ring output end to end: a device opened for sample output, its output ring fed like a
// show player feeds it, receives 200-sample blocks at the paced rate, unchanged and in order.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "devicelink/DeviceOpen.h"
#include "devicelink/OutputCorrectionHook.h"
#include "devicelink/ReconnectWatchdog.h"
#include "devicelink/SampleOutput.h"
#include "devicelink/Transport.h"
#include "devicelink/TransportLoop.h"
#include "platform/Clock.h"
#include "support/OpenedDevice.h"
#include "support/SampleFeed.h"

namespace vorix::testing {
namespace {

constexpr uint32_t kBlock = 200;

class SampleOutput : public OpenedDeviceTest {
  protected:
    // Opens a device in sample output with an empty output ring (whatever an earlier user of
    // the slot left unread is dropped) and the identity correction.
    void OpenForSamples(uint8_t lastAddressByte) {
        ASSERT_NE(ServeAndOpen(DeviceAt(lastAddressByte), open_options::kSampleOutput), 0);
        SetOutputCorrection(nullptr);
        SampleRing& ring = slot().samples.outputRing;
        std::lock_guard<std::mutex> guard(slot().frames.frameMutex);
        ring.readPosition.store(ring.writePosition.load());
        ring.readCounter.store(ring.writeCounter.load());
        base_ = ring.readCounter.load();
        feed_ = std::make_unique<SampleFeed>(ring);
    }
    void StartStreaming(uint16_t selector) {
        slot().samples.samplePacingSelector.store(selector);
        slot().frames.streamMode.store(kStreamSampleRing);
    }
    // The newest samples the device kept are consecutive numbers ending just before next.
    static void ExpectInOrderUpTo(const std::vector<PackedSample>& received, uint32_t next) {
        ASSERT_FALSE(received.empty());
        const uint32_t first = next - static_cast<uint32_t>(received.size());
        for (size_t i = 0; i < received.size(); ++i) {
            const PackedSample expected = FedSample(first + static_cast<uint32_t>(i));
            ASSERT_EQ(std::vector<uint8_t>(received[i].bytes, received[i].bytes + 6),
                      std::vector<uint8_t>(expected.bytes, expected.bytes + 6))
                << "sample " << i << " of " << received.size();
        }
    }

    // Samples the worker took from the ring since OpenForSamples.
    uint32_t taken() { return slot().samples.outputRing.readCounter.load() - base_; }
    uint32_t waiting() {
        return slot().samples.outputRing.writeCounter.load() -
               slot().samples.outputRing.readCounter.load();
    }

    std::unique_ptr<SampleFeed> feed_;
    uint32_t base_ = 0;
};

struct PacingCase {
    const char* name;
    uint16_t selector;
    double blocksPerSecond;
};

void PrintTo(const PacingCase& c, std::ostream* os) {
    *os << c.name;
}

class SamplePacing : public SampleOutput, public ::testing::WithParamInterface<PacingCase> {};

TEST_P(SamplePacing, BlocksGoOutAtThePacedRateUnchangedAndInOrder) {
    const PacingCase c = GetParam();
    OpenForSamples(91);
    feed_->TopUp(20000);
    StartStreaming(c.selector);

    std::atomic<bool> feeding{true};
    std::thread feeder([&] {
        while (feeding.load()) {
            feed_->TopUp(20000);
            SleepMs(2);
        }
    });
    SleepMs(200);  // past the start
    const double t0 = NowMs();
    const uint64_t before = counters().sampleBlocks;
    SleepMs(1000);
    const uint64_t after = counters().sampleBlocks;
    const double t1 = NowMs();
    // Stop the output before the feeder, so that the ring never runs dry while measured.
    slot().frames.streamMode.store(kStreamPlainFrames);
    feeding.store(false);
    feeder.join();
    SleepMs(20);
    const uint32_t sent = taken();
    StopAll();

    const double rate = static_cast<double>(after - before) * 1000.0 / (t1 - t0);
    EXPECT_NEAR(rate, c.blocksPerSecond, 0.15 * c.blocksPerSecond);
    const devsim::SampleReceiverCounters& received = stoppedDevice().samples().counters();
    EXPECT_EQ(received.gaps, 0u);
    EXPECT_EQ(received.samples, received.blocks * kBlock);
    EXPECT_EQ(received.samples, sent) << "every block the worker took arrived";
    ExpectInOrderUpTo(stoppedDevice().samples().LastSamples(), sent);
}

INSTANTIATE_TEST_SUITE_P(Selectors, SamplePacing,
                         ::testing::Values(PacingCase{"Show", kPacingShow, 500},
                                           PacingCase{"Live", kPacingLive, 800}),
                         [](const ::testing::TestParamInfo<PacingCase>& test) {
                             return std::string(test.param.name);
                         });

TEST_F(SampleOutput, NoBlockGoesOutUntilTwoHundredSamplesWait) {
    OpenForSamples(92);
    ASSERT_EQ(feed_->TopUp(kBlock - 1), kBlock - 1);
    StartStreaming(kPacingLive);
    SleepMs(150);
    EXPECT_EQ(counters().sampleBlocks, 0u);
    EXPECT_EQ(waiting(), kBlock - 1);

    ASSERT_EQ(feed_->TopUp(kBlock, 1), 1u);
    EXPECT_GE(WaitFor([&] { return counters().sampleBlocks == 1; }, 500), 0);
    SleepMs(50);
    ASSERT_EQ(feed_->TopUp(kBlock - 1), kBlock - 1);  // again one short of a block
    SleepMs(50);
    EXPECT_EQ(counters().sampleBlocks, 1u);
    EXPECT_EQ(taken(), kBlock);
    StopAll();
    ExpectInOrderUpTo(stoppedDevice().samples().LastSamples(), kBlock);
}

// A device parked mid-stream while the program keeps feeding its output ring, in two ways:
// it falls silent, or its worker hangs on the frame mutex past the park's wait. Once it answers
// again and its old worker has ended, the watchdog reopens it and restores the ring; the new
// worker streams on from there, in order and without a gap. The restore rewrites what the old
// worker reads, so the slot stays parked while that worker lives (the thread checker watches).
// Only a worker thread of its own can hang on the mutex (an event loop only tries it), so that
// case runs with a thread per device.
struct ParkCase {
    const char* name;
    uint8_t lastAddressByte;
    bool workerHangs;
};

void PrintTo(const ParkCase& c, std::ostream* os) {
    *os << c.name;
}

class ParkedMidStream : public SampleOutput, public ::testing::WithParamInterface<ParkCase> {
  protected:
    void SetUp() override {
        slotsBefore_ = SlotsPerTransportThread();
        if (GetParam().workerHangs) {
            SetSlotsPerTransportThread(1);
        }
        SampleOutput::SetUp();
    }
    void TearDown() override {
        Release();
        StopFeeding();
        SampleOutput::TearDown();
        SetSlotsPerTransportThread(slotsBefore_);
    }
    void StartFeeding() {
        feeder_ = std::thread([this] {
            while (feeding_.load()) {
                feed_->TopUp(20000);
                SleepMs(2);
            }
        });
    }
    void StopFeeding() {
        feeding_.store(false);
        if (feeder_.joinable()) {
            feeder_.join();
        }
    }
    // The worker blocks on the frame mutex at its next block, held by a thread of its own.
    void HangWorker() {
        holder_ = std::thread([this] {
            std::lock_guard<std::mutex> guard(slot().frames.frameMutex);
            held_.store(true);
            while (!release_.load()) {
                SleepMs(5);
            }
        });
        while (!held_.load()) {
            SleepMs(1);
        }
    }
    void Release() {
        release_.store(true);
        if (holder_.joinable()) {
            holder_.join();
        }
    }
    bool Reopened(uint32_t reopensBefore) {
        return WatchdogReopenCount() == reopensBefore + 1 &&
               slot().frames.streamMode.load() == kStreamSampleRing;
    }
    // The newest blocks: consecutive, each with the fed samples after those of the one before.
    static void ExpectConsecutive(const std::vector<devsim::ReceivedBlock>& blocks) {
        ASSERT_GE(blocks.size(), 2u);
        const PackedSample& head = blocks.front().samples[0];
        const uint32_t first = head.bytes[0] | head.bytes[1] << 8 | head.bytes[2] << 16;
        for (size_t b = 0; b < blocks.size(); ++b) {
            ASSERT_EQ(blocks[b].samplesBefore, blocks.front().samplesBefore + b * kBlock)
                << "block " << b;
            for (uint32_t i = 0; i < kBlock; ++i) {
                const PackedSample expected =
                    FedSample(first + static_cast<uint32_t>(b) * kBlock + i);
                ASSERT_EQ(std::vector<uint8_t>(blocks[b].samples[i].bytes,
                                               blocks[b].samples[i].bytes + 6),
                          std::vector<uint8_t>(expected.bytes, expected.bytes + 6))
                    << "block " << b << " sample " << i;
            }
        }
    }

    std::thread feeder_;
    std::atomic<bool> feeding_{true};
    std::thread holder_;
    std::atomic<bool> held_{false};
    std::atomic<bool> release_{false};
    int slotsBefore_ = 1;
};

TEST_P(ParkedMidStream, ItStreamsOnFromTheRestoredRingOnceItAnswersAndItsOldWorkerEnded) {
    const ParkCase c = GetParam();
    OpenForSamples(c.lastAddressByte);
    feed_->TopUp(20000);
    StartStreaming(kPacingLive);
    StartFeeding();
    ASSERT_GE(WaitFor([&] { return counters().sampleBlocks >= 50; }, 2000), 0);

    const uint32_t parks = WatchdogParkCount();
    const uint32_t reopens = WatchdogReopenCount();
    if (c.workerHangs) {
        HangWorker();  // no more requests, so no replies either
    } else {
        host().faults(0).SetSilent(true);
    }
    // Two seconds of silence, then (with a hung worker) the park's three-second wait.
    ASSERT_GE(WaitFor([&] { return WatchdogParkCount() == parks + 1; }, 8000), 0);
    EXPECT_EQ(SlotOfDevice(handle()), kNoDevice);
    host().faults(0).SetSilent(false);
    if (c.workerHangs) {
        // The device answers discovery again, but its old worker still waits for the mutex:
        // the handle stays parked.
        EXPECT_LT(WaitFor([&] { return DeviceOfSlot(handle() - 1) != -handle(); }, 2500), 0);
        Release();
    }
    ASSERT_GE(WaitFor([&] { return Reopened(reopens); }, 10000), 0)
        << "the device was not reopened into sample output";
    const uint64_t blocksBack = counters().sampleBlocks;
    EXPECT_GE(WaitFor([&] { return counters().sampleBlocks >= blocksBack + 50; }, 3000), 0);
    slot().frames.streamMode.store(kStreamPlainFrames);
    StopFeeding();
    const uint32_t readAtEnd = slot().samples.outputRing.readCounter.load();
    StopAll();

    const std::vector<devsim::ReceivedBlock> blocks = stoppedDevice().samples().LastBlocks();
    ExpectConsecutive(blocks);
    EXPECT_EQ(blocks.back().samplesBefore + kBlock, readAtEnd);
}

INSTANTIATE_TEST_SUITE_P(Ways, ParkedMidStream,
                         ::testing::Values(ParkCase{"Silent", 93, false},
                                           ParkCase{"WorkerHangs", 94, true}),
                         [](const ::testing::TestParamInfo<ParkCase>& test) {
                             return std::string(test.param.name);
                         });

}  // namespace
}  // namespace vorix::testing
