// Simulated devices stream samples through their projector corrections: every block a device
// receives is its fed block put through its own correction, with the global level; controls
// moved while devices stream never hold a worker up or lose a block.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "correction/CorrectionTables.h"
#include "correction/OutputTransform.h"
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
#include "support/SampleFeed.h"

namespace vorix::testing {
namespace {

// Under ThreadSanitizer the one in-process simulator thread can fall more than 2 s behind four
// streams, and the watchdog then parks a device: such a run is still good for what the thread
// checker watches, but not for counting blocks.
#if defined(__SANITIZE_THREAD__)
constexpr bool kSlowedDown = true;
#else
constexpr bool kSlowedDown = false;
#endif

constexpr uint32_t kBlock = 200;

void FirstCorrection(ProjectorCorrection& c) {
    c.geo_correction_enabled = 1;
    c.geo_size_x = -1.0;
    c.geo_shift_y = 0.25;
    c.channel[0].blankshift_on = 40.0;
    c.channel[1].blankshift_off = -30.0;
    c.color_correction_mode = 1;
    c.channel[2].mixing_mode = 1;
    c.channel[2].mapping_source[0] = 0.5;
}

void SecondCorrection(ProjectorCorrection& c) {
    c.geo_swap_xy = 1;  // not applied: the geometry stage is off
    c.color_correction_mode = 2;
    c.channel[1].HSV_saturation_damping = 0.3;
    c.Master_Level = 0.5;
    c.channel[0].curve_points = 3;
    c.channel[0].curve_point_x[1] = 30000;
    c.channel[0].curve_point_y[1] = 50000;
    c.channel[0].curve_point_x[2] = 65535;
    c.channel[0].curve_point_y[2] = 65535;
    correction::BuildCorrectionTables(c);
}

// Simulated devices on loopback, opened for sample output with empty output rings, the
// correction installed.
class CorrectedStreams : public ::testing::Test {
  protected:
    struct Stream {
        DeviceHandle handle = 0;
        std::unique_ptr<SampleFeed> feed;
        uint32_t base = 0;
        DeviceSlot* opened = nullptr;  // the slot it was opened in, kept after the close
        uint32_t sent = 0;
        DeviceSlot& slot() const { return *opened; }
    };

    void Open(std::initializer_list<uint8_t> lastBytes) {
        InitDeviceLink();
        SetOutputCorrection(&correction::ApplyOutputCorrection);
        std::vector<devsim::SimDeviceConfig> configs;
        for (uint8_t last : lastBytes) {
            devsim::SimDeviceConfig config = devsim::DefaultDeviceConfig(last);
            config.address = LoopbackAddress(last);
            configs.push_back(config);
        }
        host_ = std::make_unique<devsim::SimHost>(configs);
        std::string error;
        ASSERT_TRUE(host_->Start(error)) << error;
        streams_.resize(configs.size());
        for (size_t d = 0; d < configs.size(); ++d) {
            DeviceInfo record{};
            record.address = configs[d].address;
            Stream& stream = streams_[d];
            stream.handle = OpenDevice(record, 0, open_options::kSampleOutput);
            ASSERT_NE(stream.handle, 0);
            stream.opened = SlotOf(stream.handle);
            ASSERT_NE(stream.opened, nullptr);
            DeviceSlot& slot = stream.slot();
            slot.correction.Reset();
            SampleRing& ring = slot.samples.outputRing;
            std::lock_guard<std::mutex> guard(slot.frames.frameMutex);
            ring.readPosition.store(ring.writePosition.load());
            ring.readCounter.store(ring.writeCounter.load());
            stream.base = ring.readCounter.load();
            stream.feed = std::make_unique<SampleFeed>(ring);
        }
    }

    // Streams at the live pace while during() runs on this thread, then ms milliseconds more.
    void StreamFor(uint32_t ms, uint16_t pacing, const std::function<void()>& during = {}) {
        for (Stream& stream : streams_) {
            stream.feed->TopUp(20000);
            stream.slot().samples.samplePacingSelector.store(pacing);
            stream.slot().frames.streamMode.store(kStreamSampleRing);
        }
        std::atomic<bool> feeding{true};
        std::thread feeder([&] {
            while (feeding.load()) {
                for (Stream& stream : streams_) {
                    stream.feed->TopUp(20000);
                }
                SleepMs(2);
            }
        });
        if (during) {
            during();
        }
        SleepMs(ms);
        for (Stream& stream : streams_) {
            stream.slot().frames.streamMode.store(kStreamPlainFrames);
        }
        feeding.store(false);
        feeder.join();
        SleepMs(30);
    }

    void TearDown() override {
        for (Stream& stream : streams_) {
            if (stream.handle != 0) {
                stream.sent = stream.slot().samples.outputRing.readCounter.load() - stream.base;
                const int closed = CloseDevice(
                    stream.handle, close_options::kNoBlanking | close_options::kNoControlRecord);
                if (!kSlowedDown) {
                    EXPECT_EQ(closed, 0);
                }
                stream.handle = 0;
            }
        }
        if (host_) {
            host_->Stop();
        }
        Devices().globalMasterLevel = 1.0;
        SetOutputCorrection(nullptr);
    }

    // Closes the devices and stops the host, so that what they received can be read.
    void Stop() { TearDown(); }

    // Blocks the device kept that differ from their fed samples put through the correction.
    // Only blocks whose first sample is at least fromSample (counted from the open) count.
    size_t BlocksNotAsPredicted(size_t d, const ProjectorCorrection& correction, double global,
                                size_t& compared, uint32_t fromSample = 0) {
        const devsim::SampleReceiver& received = host_->stoppedDevice(d).samples();
        size_t differing = 0;
        compared = 0;
        for (const devsim::ReceivedBlock& block : received.LastBlocks()) {
            EXPECT_EQ(block.sampleCount, kBlock);
            const uint32_t first = block.samplesBefore - streams_[d].base;
            if (first < fromSample) {
                continue;
            }
            std::vector<PackedSample> expected;
            for (uint32_t i = 0; i < kBlock; ++i) {
                expected.push_back(FedSample(first + i));
            }
            correction::CorrectSamples(expected.data(), kBlock, correction,
                                       correction::OutputLevels{global});
            differing += std::memcmp(block.samples.data(), expected.data(), kBlock * 6) != 0;
            ++compared;
        }
        return differing;
    }

    std::unique_ptr<devsim::SimHost> host_;
    std::vector<Stream> streams_;
};

TEST_F(CorrectedStreams, EachDeviceReceivesItsOwnCorrectionBlockForBlock) {
    Open({95, 96});
    FirstCorrection(streams_[0].slot().correction);
    SecondCorrection(streams_[1].slot().correction);
    Devices().globalMasterLevel = 0.75;
    StreamFor(400, kPacingLive);
    Stop();
    for (size_t d = 0; d < 2; ++d) {
        const devsim::SampleReceiver& received = host_->stoppedDevice(d).samples();
        EXPECT_EQ(received.counters().gaps, 0u);
        EXPECT_EQ(received.counters().samples, streams_[d].sent);
        size_t compared = 0;
        EXPECT_EQ(BlocksNotAsPredicted(d, streams_[d].slot().correction, 0.75, compared), 0u)
            << "device " << d;
        EXPECT_GE(compared, 10u);
    }
    // The prediction is not the identity: the first device's corrected blocks differ from what
    // was fed.
    auto identity = std::make_unique<ProjectorCorrection>();
    identity->Reset();
    size_t compared = 0;
    EXPECT_EQ(BlocksNotAsPredicted(0, *identity, 1.0, compared), compared);
}

TEST_F(CorrectedStreams, ControlsMovedWhileFourDevicesStream) {
    Open({97, 98, 99, 100});
    std::vector<uint32_t> settledAt(streams_.size());
    // The window thread drags controls and edits nodes while the workers correct blocks.
    StreamFor(400, kPacingShow, [&] {
        for (int step = 0; step < 40; ++step) {
            for (Stream& stream : streams_) {
                ProjectorCorrection& c = stream.slot().correction;
                c.geo_correction_enabled = step % 2;
                c.geo_size_x = 0.5 + (step % 10) * 0.05;
                c.color_correction_mode = step % 3;
                c.Master_Level = (step % 100) * 0.01;
                c.channel[step % 3].blankshift_on = (step % 50) * 20.0 - 500.0;
                c.channel[step % 3].mapping_source[step % 6] = (step % 100) * 0.01;
                c.channel[step % 6].curve_point_y[1] = 65535 - step * 100;
            }
            // A node drag rebuilds the tables of the device it edits.
            correction::BuildCorrectionTables(streams_[step % streams_.size()].slot().correction);
            Devices().globalMasterLevel = 1.0 - (step % 50) * 0.01;
            SleepMs(10);
        }
        // Settled: from here on every block is as predicted.
        for (Stream& stream : streams_) {
            SecondCorrection(stream.slot().correction);
        }
        Devices().globalMasterLevel = 0.5;
        // The block being corrected now may still mix old and new values; the next ones not.
        for (size_t d = 0; d < streams_.size(); ++d) {
            settledAt[d] = streams_[d].slot().samples.outputRing.readCounter.load() -
                           streams_[d].base + kBlock;
        }
    });
    Stop();
    // What this test is about is the record shared without a lock (the thread checker watches
    // it) and the blocks after the last move; whether every block arrived is the first test's
    // (a slowed-down build may lose datagrams on loopback here).
    for (size_t d = 0; d < streams_.size(); ++d) {
        size_t compared = 0;
        EXPECT_EQ(
            BlocksNotAsPredicted(d, streams_[d].slot().correction, 0.5, compared, settledAt[d]), 0u)
            << "device " << d;
        if (!kSlowedDown) {
            EXPECT_GE(compared, 1u) << "device " << d;
        }
    }
}

}  // namespace
}  // namespace vorix::testing
