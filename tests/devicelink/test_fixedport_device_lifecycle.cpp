// Opening, closing, parking and reopening devices against simulated interfaces, including the
// faults a stage network produces: devices that fall silent, restart or stay busy.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "devicelink/DeviceClose.h"
#include "devicelink/DeviceLink.h"
#include "devicelink/DeviceOpen.h"
#include "devicelink/FrameOutput.h"
#include "devicelink/ReconnectWatchdog.h"
#include "devicelink/Transport.h"
#include "devicelink/TransportLoop.h"
#include "devsim/SimHost.h"
#include "platform/Clock.h"
#include "platform/NetInterfaces.h"
#include "support/ChildProcess.h"

namespace vorix {
namespace {

constexpr const char* kAddress = "127.0.0.9";
constexpr const char* kBesideAddress = "127.0.0.10";

class DeviceLifecycle : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { InitDeviceLink(); }
    void TearDown() override {
        for (DeviceHandle handle = 1; handle <= kSlotCount; ++handle) {
            CloseDevice(handle, close_options::kNoBlanking);
        }
        if (host_) {
            host_->Stop();
        }
    }
    void StartHost(devsim::SimDeviceConfig config) {
        config.address = *ParseIpv4(kAddress);
        host_ = std::make_unique<devsim::SimHost>(std::vector<devsim::SimDeviceConfig>{config});
        std::string error;
        ASSERT_TRUE(host_->Start(error)) << error;
    }
    static DeviceInfo Record() {
        DeviceInfo record{};
        record.address = *ParseIpv4(kAddress);
        return record;
    }
    static std::vector<LaserPoint> LitSquare() {
        std::vector<LaserPoint> points(4);
        const uint16_t corners[4][2] = {
            {20000, 20000}, {45000, 20000}, {45000, 45000}, {20000, 45000}};
        for (int i = 0; i < 4; ++i) {
            points[i].x = corners[i][0];
            points[i].y = corners[i][1];
            points[i].red = points[i].green = 65535;
        }
        return points;
    }
    static bool WaitUntil(const std::function<bool()>& condition, uint32_t timeoutMs) {
        const uint32_t start = MilliTime();
        while (!condition()) {
            if (MilliTime() - start > timeoutMs) {
                return false;
            }
            SleepMs(10);
        }
        return true;
    }
    std::unique_ptr<devsim::SimHost> host_;
};

TEST_F(DeviceLifecycle, BusyDeviceOpensOnlyWhenForced) {
    devsim::SimDeviceConfig config = devsim::DefaultDeviceConfig(1);
    config.deviceFlags = 0x11;  // bit 0 and bit 4 set, bit 5 clear: busy
    StartHost(config);
    EXPECT_EQ(OpenDevice(Record(), 0, 0), 0);
    const DeviceHandle handle = OpenDevice(Record(), 0, open_options::kEvenWhenBusy);
    EXPECT_NE(handle, 0);
    EXPECT_NE(SlotOfDevice(handle), kNoDevice);
}

TEST_F(DeviceLifecycle, ClosingAStreamingDeviceLeavesItDark) {
    StartHost(devsim::DefaultDeviceConfig(1));
    const DeviceHandle handle = OpenDevice(Record(), 0, 0);
    ASSERT_NE(handle, 0);
    const std::vector<LaserPoint> square = LitSquare();
    ASSERT_EQ(WriteFrame(handle, square.data(), 4, 10000, 0), 4u);
    int done = 0;
    // A wait can end on the blanking frame the open wrote; the caller asks again.
    for (int i = 0; i < 20 && !done; ++i) {
        WaitFrameDone(handle, 100, nullptr, &done);
    }
    ASSERT_EQ(done, 1);
    EXPECT_EQ(CloseDevice(handle, 0), 0);
    EXPECT_EQ(SlotOfDevice(handle), kNoDevice);
    SleepMs(50);
    host_->Stop();
    const devsim::DecodedFrame& last = host_->stoppedDevice(0).player().LastPlayedFrame();
    ASSERT_EQ(last.points.size(), 1u);
    EXPECT_EQ(last.points[0].red, 0);
    EXPECT_EQ(last.points[0].green, 0);
    EXPECT_EQ(last.points[0].blue, 0);
    EXPECT_EQ(last.points[0].x, 0x8000);
    EXPECT_EQ(last.points[0].y, 0x8000);
}

TEST_F(DeviceLifecycle, ClosingAParkedHandleWithoutParkingFreesItAndReportsNothingOpen) {
    StartHost(devsim::DefaultDeviceConfig(1));
    const DeviceHandle handle = OpenDevice(Record(), 0, 0);
    ASSERT_NE(handle, 0);
    ASSERT_EQ(CloseDevice(handle, close_options::kPark | close_options::kNoBlanking), 0);
    EXPECT_EQ(SlotOfDevice(handle), kNoDevice);
    EXPECT_EQ(DeviceOfSlot(handle - 1), -handle);
    EXPECT_EQ(CloseDevice(handle, 0), 1);
    EXPECT_EQ(DeviceOfSlot(handle - 1), 0);
    EXPECT_EQ(Devices().slotMap[handle - 1], kNoDevice);
}

// A slot whose handling is stuck on its frame mutex (held by a thread of its own that takes no
// other lock, while a new frame waits). A worker thread of its own blocks on the mutex: close
// waits its full time for it and then goes on without it. A slot of an event loop only tries
// the mutex, so it lets go at once. Either way close keeps its time, the slot opens again once
// the worker let go, and a device beside it keeps its 20 ms cadence throughout.
struct StuckSlotCase {
    const char* name;
    int slotsPerThread;
    uint32_t minCloseMs;
    uint32_t maxCloseMs;
};

constexpr StuckSlotCase kStuckSlotCases[] = {
    {"ThreadPerDevice", 1, 2900, 6000},  // it waited for the worker, then went on without it
    {"SlotsOnOneLoop", kSlotCount, 0, 3000},
};

class StuckSlot : public DeviceLifecycle, public ::testing::WithParamInterface<StuckSlotCase> {
  protected:
    void SetUp() override {
        slotsBefore_ = SlotsPerTransportThread();
        SetSlotsPerTransportThread(GetParam().slotsPerThread);
    }
    void TearDown() override {
        DeviceLifecycle::TearDown();
        SetSlotsPerTransportThread(slotsBefore_);
    }
    int slotsBefore_ = 1;
};

TEST_P(StuckSlot, CloseKeepsItsTimeAndTheOtherDeviceItsCadence) {
    const StuckSlotCase& param = GetParam();
    devsim::SimDeviceConfig config = devsim::DefaultDeviceConfig(1);
    config.address = *ParseIpv4(kAddress);
    devsim::SimDeviceConfig beside = devsim::DefaultDeviceConfig(2);
    beside.address = *ParseIpv4(kBesideAddress);
    host_ = std::make_unique<devsim::SimHost>(std::vector<devsim::SimDeviceConfig>{config, beside});
    std::string error;
    ASSERT_TRUE(host_->Start(error)) << error;
    const DeviceHandle handle = OpenDevice(Record(), 0, 0);
    ASSERT_NE(handle, 0);
    DeviceInfo besideRecord{};
    besideRecord.address = beside.address;
    const DeviceHandle besideHandle = OpenDevice(besideRecord, 0, 0);
    ASSERT_NE(besideHandle, 0);
    SleepMs(100);  // past the blanking of the opens
    DeviceSlot& slot = Devices().slots[handle - 1];
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    std::thread holder([&] {
        slot.frames.frameMutex.lock();
        held = true;
        while (!release) {
            SleepMs(5);
        }
        slot.frames.frameMutex.unlock();
    });
    while (!held) {
        SleepMs(1);
    }
    const uint64_t besideBefore = host_->device(1).counters().emptyStreamPackets;
    const uint32_t heldAt = MilliTime();
    slot.frames.newFrameEvent.Set();
    SleepMs(50);
    const uint32_t start = MilliTime();
    EXPECT_EQ(CloseDevice(handle, close_options::kNoBlanking | close_options::kNoControlRecord), 0);
    const uint32_t took = MilliTime() - start;
    SleepMs(200);
    const double span = static_cast<double>(MilliTime() - heldAt);
    const uint64_t besideSent = host_->device(1).counters().emptyStreamPackets - besideBefore;
    release = true;
    holder.join();
    EXPECT_GE(took, param.minCloseMs);
    EXPECT_LE(took, param.maxCloseMs);
    EXPECT_EQ(SlotOfDevice(handle), kNoDevice);
    const double expected = span / 20.0;
    EXPECT_NEAR(static_cast<double>(besideSent), expected, std::max(2.0, 0.25 * expected))
        << "the device beside keeps its cadence while the stuck one closes";
    // The worker ends by itself (it clears the stop request as it goes), and only then does the
    // slot open again.
    ASSERT_TRUE(WaitUntil([&] { return slot.connection.workerStopRequest.load() == 0; }, 5000));
    const DeviceHandle again = OpenDevice(Record(), 0, 0);
    EXPECT_EQ(again, handle);
}

INSTANTIATE_TEST_SUITE_P(Workers, StuckSlot, ::testing::ValuesIn(kStuckSlotCases),
                         [](const ::testing::TestParamInfo<StuckSlotCase>& row) {
                             return std::string(row.param.name);
                         });

TEST_F(DeviceLifecycle, ShortSilenceIsToleratedLongSilenceParksAndTheDeviceComesBack) {
    StartHost(devsim::DefaultDeviceConfig(1));
    const DeviceHandle handle = OpenDevice(Record(), 0, 0);
    ASSERT_NE(handle, 0);
    const uint8_t streamMode = Devices().slots[handle - 1].frames.streamMode;
    const uint32_t parksBefore = WatchdogParkCount();

    host_->faults(0).SilentFor(1200);
    SleepMs(1600);
    EXPECT_NE(SlotOfDevice(handle), kNoDevice) << "a short silence must not close the device";
    EXPECT_EQ(WatchdogParkCount(), parksBefore);

    host_->faults(0).SetSilent(true);
    ASSERT_TRUE(WaitUntil([&] { return SlotOfDevice(handle) == kNoDevice; }, 4000));
    EXPECT_EQ(DeviceOfSlot(handle - 1), -handle);
    EXPECT_EQ(WatchdogParkCount(), parksBefore + 1);

    host_->faults(0).SetSilent(false);
    const uint32_t back = MilliTime();
    ASSERT_TRUE(WaitUntil([&] { return SlotOfDevice(handle) != kNoDevice; }, 5000));
    const uint32_t reopenMs = MilliTime() - back;
    std::printf("reopened %u ms after the device answered again\n", reopenMs);
    EXPECT_EQ(Devices().slots[handle - 1].connection.outputMode, kOutputNetworkStreaming);
    EXPECT_EQ(Devices().slots[handle - 1].frames.streamMode, streamMode);
    // It streams again: a new frame reaches the device.
    const std::vector<LaserPoint> square = LitSquare();
    ASSERT_EQ(WriteFrame(handle, square.data(), 4, 10000, 0), 4u);
    int done = 0;
    for (int i = 0; i < 20 && !done; ++i) {
        WaitFrameDone(handle, 100, nullptr, &done);
    }
    EXPECT_EQ(done, 1);
}

TEST_F(DeviceLifecycle, SimulatorProcessCrashAndRestartIsSurvived) {
    const std::vector<std::string> command = {VORIX_DEVSIM_PATH, "--device",
                                              std::string("address=") + kAddress + ",name=Crashy"};
    auto simulator = std::make_unique<testing::ChildProcess>(command);
    ASSERT_TRUE(simulator->WaitForOutput("Ctrl-C stops"));
    const DeviceHandle handle = OpenDevice(Record(), 0, 0);
    ASSERT_NE(handle, 0);
    simulator.reset();  // the interface loses power
    ASSERT_TRUE(WaitUntil([&] { return SlotOfDevice(handle) == kNoDevice; }, 4000));
    simulator = std::make_unique<testing::ChildProcess>(command);
    ASSERT_TRUE(simulator->WaitForOutput("Ctrl-C stops"));
    ASSERT_TRUE(WaitUntil([&] { return SlotOfDevice(handle) != kNoDevice; }, 5000));
    CloseDevice(handle, 0);
}

}  // namespace
}  // namespace vorix
