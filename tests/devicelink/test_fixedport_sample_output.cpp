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
#include "devicelink/SampleOutput.h"
#include "devicelink/Transport.h"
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
        ring.readPosition = ring.writePosition;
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

}  // namespace
}  // namespace vorix::testing
