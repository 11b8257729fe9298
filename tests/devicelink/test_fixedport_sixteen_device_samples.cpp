// Sixteen devices streaming samples at once, the largest load a show computer puts on the
// transport: every device gets its blocks at the paced rate, spaced by the pacing (the live
// selector sends on four ticks of five, so consecutive blocks are stamped 1 or 2 ms apart),
// complete and in order, however the workers share the processor.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "devicelink/DeviceClose.h"
#include "devicelink/DeviceInfo.h"
#include "devicelink/DeviceLink.h"
#include "devicelink/DeviceOpen.h"
#include "devicelink/DeviceTable.h"
#include "devicelink/OutputCorrectionHook.h"
#include "devicelink/SampleOutput.h"
#include "devicelink/Transport.h"
#include "devsim/SimHost.h"
#include "platform/Clock.h"
#include "support/DeviceAttach.h"
#include "support/OpenedDevice.h"  // NowMs
#include "support/SampleFeed.h"

namespace vorix::testing {
namespace {

constexpr int kDevices = 16;
constexpr uint8_t kFirstAddressByte = 160;
constexpr uint32_t kBlock = 200;
constexpr double kLiveBlocksPerSecond = 800;
// Ticks a late worker still makes up for; a device left longer without a block has lost samples.
constexpr uint32_t kCatchUpTicks = 20;

class SixteenDeviceSamples : public ::testing::Test {
  protected:
    void SetUp() override {
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
        // The simulated devices share one instrumented host thread, which cannot take 12,800
        // datagrams a second, and instrumented workers fall behind their ticks on a loaded
        // machine: the spacing seen would be the sanitizer's, not the worker's. The cadence of
        // one device is checked under every build elsewhere.
        GTEST_SKIP() << "this load is not measurable under a sanitizer";
#endif
        InitDeviceLink();
        SetOutputCorrection(nullptr);
        const std::vector<devsim::SimDeviceConfig> configs =
            LoopbackDevices(kFirstAddressByte, kDevices);
        host_ = std::make_unique<devsim::SimHost>(configs);
        std::string error;
        ASSERT_TRUE(host_->Start(error)) << error;
        for (const devsim::SimDeviceConfig& config : configs) {
            DeviceInfo record{};
            record.address = config.address;
            const DeviceHandle handle = OpenDevice(record, 0, open_options::kSampleOutput);
            ASSERT_NE(handle, 0) << "OpenDevice";
            handles_.push_back(handle);
        }
        for (DeviceHandle handle : handles_) {
            // Whatever an earlier user of the slot left unread is dropped.
            SampleRing& ring = Devices().slots[handle - 1].samples.outputRing;
            std::lock_guard<std::mutex> guard(Devices().slots[handle - 1].frames.frameMutex);
            ring.readPosition.store(ring.writePosition.load());
            ring.readCounter.store(ring.writeCounter.load());
            bases_.push_back(ring.readCounter.load());
            feeds_.push_back(std::make_unique<SampleFeed>(ring));
        }
    }
    void TearDown() override {
        StopFeeding();
        for (DeviceHandle handle : handles_) {
            EXPECT_EQ(
                CloseDevice(handle, close_options::kNoBlanking | close_options::kNoControlRecord),
                0);
        }
        handles_.clear();
        if (host_) {
            host_->Stop();
        }
    }

    DeviceSlot& slot(int d) {
        return Devices().slots[handles_[static_cast<size_t>(d)] - 1];
    }
    uint32_t taken(int d) {
        return slot(d).samples.outputRing.readCounter.load() - bases_[static_cast<size_t>(d)];
    }

    void StartFeeding() {
        for (auto& feed : feeds_) {
            feed->TopUp(20000);
        }
        feeding_.store(true);
        feeder_ = std::thread([this] {
            while (feeding_.load()) {
                for (auto& feed : feeds_) {
                    feed->TopUp(20000);
                }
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

    std::unique_ptr<devsim::SimHost> host_;
    std::vector<DeviceHandle> handles_;
    std::vector<uint32_t> bases_;
    std::vector<std::unique_ptr<SampleFeed>> feeds_;
    std::atomic<bool> feeding_{false};
    std::thread feeder_;
};

TEST_F(SixteenDeviceSamples, EveryDeviceGetsEvenlySpacedBlocksCompleteAndInOrder) {
    ASSERT_EQ(handles_.size(), static_cast<size_t>(kDevices));
    StartFeeding();
    for (int d = 0; d < kDevices; ++d) {
        slot(d).samples.samplePacingSelector.store(kPacingLive);
        slot(d).frames.streamMode.store(kStreamSampleRing);
    }
    SleepMs(200);  // past the start
    std::vector<uint64_t> before(kDevices);
    for (int d = 0; d < kDevices; ++d) {
        before[d] = host_->device(static_cast<size_t>(d)).counters().sampleBlocks;
    }
    const double t0 = NowMs();
    SleepMs(1000);
    std::vector<uint64_t> after(kDevices);
    for (int d = 0; d < kDevices; ++d) {
        after[d] = host_->device(static_cast<size_t>(d)).counters().sampleBlocks;
    }
    const double t1 = NowMs();
    // Output stops before the feeder, so that no ring runs dry while measured.
    for (int d = 0; d < kDevices; ++d) {
        slot(d).frames.streamMode.store(kStreamPlainFrames);
    }
    StopFeeding();
    SleepMs(30);
    std::vector<uint32_t> sent(kDevices);
    for (int d = 0; d < kDevices; ++d) {
        sent[d] = taken(d);
    }
    TearDown();

    for (int d = 0; d < kDevices; ++d) {
        SCOPED_TRACE("device " + std::to_string(d));
        const double rate = static_cast<double>(after[d] - before[d]) * 1000.0 / (t1 - t0);
        EXPECT_NEAR(rate, kLiveBlocksPerSecond, 0.15 * kLiveBlocksPerSecond);

        const devsim::SampleReceiver& received =
            host_->stoppedDevice(static_cast<size_t>(d)).samples();
        EXPECT_EQ(received.counters().gaps, 0u);
        EXPECT_EQ(received.counters().samples, received.counters().blocks * kBlock);
        EXPECT_EQ(received.counters().samples, sent[d]) << "every block the worker took arrived";

        // Spacing: paced blocks are stamped 1 or 2 ms apart; a worker that was late sends the
        // blocks it owes at once (0 ms apart) after a longer step, never one longer than the
        // ticks it makes up for.
        const auto& steps = received.stampSteps();
        uint64_t all = 0;
        uint64_t longest = 0;
        for (size_t step = 0; step < steps.size(); ++step) {
            all += steps[step];
            longest = steps[step] != 0 ? step : longest;
        }
        ASSERT_GT(all, 0u);
        EXPECT_GE(static_cast<double>(steps[1] + steps[2]), 0.95 * static_cast<double>(all))
            << "blocks stamped 0 ms apart: " << steps[0] << " of " << all;
        EXPECT_LE(longest, kCatchUpTicks);

        const std::vector<PackedSample> last = received.LastSamples();
        ASSERT_FALSE(last.empty());
        const uint32_t first = sent[d] - static_cast<uint32_t>(last.size());
        for (size_t i = 0; i < last.size(); ++i) {
            const PackedSample expected = FedSample(first + static_cast<uint32_t>(i));
            ASSERT_EQ(std::vector<uint8_t>(last[i].bytes, last[i].bytes + 6),
                      std::vector<uint8_t>(expected.bytes, expected.bytes + 6))
                << "sample " << i << " of " << last.size();
        }
    }
}

}  // namespace
}  // namespace vorix::testing
