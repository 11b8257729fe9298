// Opening, closing, parking and reopening devices against simulated interfaces, including the
// faults a stage network produces: devices that fall silent, restart or stay busy.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/ChildProcess.h"
#include "devicelink/DeviceClose.h"
#include "devicelink/DeviceLink.h"
#include "devicelink/DeviceOpen.h"
#include "devicelink/FrameOutput.h"
#include "devicelink/ReconnectWatchdog.h"
#include "devicelink/Transport.h"
#include "devsim/SimHost.h"
#include "platform/Clock.h"
#include "platform/NetInterfaces.h"

namespace vorix {
namespace {

constexpr const char* kAddress = "127.0.0.9";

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

TEST_F(DeviceLifecycle, StuckWorkerDoesNotHangClose) {
    StartHost(devsim::DefaultDeviceConfig(1));
    const DeviceHandle handle = OpenDevice(Record(), 0, 0);
    ASSERT_NE(handle, 0);
    DeviceSlot& slot = Devices().slots[handle - 1];
    // The worker blocks on the frame mutex, held by a thread of its own that takes no other
    // lock, while it handles a new frame.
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
    slot.frames.newFrameEvent.Set();
    SleepMs(50);
    const uint32_t start = MilliTime();
    EXPECT_EQ(CloseDevice(handle, close_options::kNoBlanking | close_options::kNoControlRecord), 0);
    const uint32_t took = MilliTime() - start;
    release = true;
    holder.join();
    EXPECT_GE(took, 2900u);  // it waited for the worker ...
    EXPECT_LT(took, 6000u);  // ... and then went on without it
    EXPECT_EQ(SlotOfDevice(handle), kNoDevice);
    // The abandoned worker ends by itself (it clears the stop request as it goes), and only
    // then does the slot open again.
    ASSERT_TRUE(WaitUntil([&] { return slot.connection.workerStopRequest.load() == 0; }, 5000));
    const DeviceHandle again = OpenDevice(Record(), 0, 0);
    EXPECT_EQ(again, handle);
}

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
