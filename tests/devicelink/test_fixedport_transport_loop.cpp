// Several slots served by one transport thread: a slot whose frame mutex is held (a caller in the
// middle of WriteFrame, or one that hangs there) defers its own frame work and holds up neither
// the other slots on the thread nor the closing of any slot, itself included.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "devicelink/CommandResults.h"
#include "devicelink/DeviceClose.h"
#include "devicelink/DeviceInfo.h"
#include "devicelink/DeviceLink.h"
#include "devicelink/DeviceOpen.h"
#include "devicelink/DeviceTable.h"
#include "devicelink/MemoryCommands.h"
#include "devicelink/TransportLoop.h"
#include "devsim/SimHost.h"
#include "platform/Clock.h"
#include "support/DeviceAttach.h"
#include "support/OpenedDevice.h"  // NowMs, WaitFor

namespace vorix::testing {
namespace {

constexpr uint8_t kFirstAddressByte = 180;
constexpr int kDevices = 2;

// Holds a slot's frame mutex on a thread of its own until released.
class FrameMutexHolder {
  public:
    // Returns only once the new thread owns the mutex, so a test can count on the frame being held
    // from its next statement on.
    explicit FrameMutexHolder(DeviceSlot& slot) {
        // The thread that locks the mutex must also unlock it, so it stays alive polling release_
        // instead of leaving the unlock to the caller of Release.
        thread_ = std::thread([this, &slot] {
            slot.frames.frameMutex.lock();
            held_ = true;
            while (!release_) {
                SleepMs(2);
            }
            slot.frames.frameMutex.unlock();
        });
        while (!held_) {
            SleepMs(1);
        }
    }
    ~FrameMutexHolder() { Release(); }
    // When this returns the mutex is free, because the join waits for the unlock. A second call
    // finds the thread no longer joinable and does nothing, so a test may release early and still
    // let the destructor run.
    void Release() {
        release_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
    }

  private:
    // Both flags are written on one thread and polled on the other, hence atomic. They are
    // initialised before the constructor body starts the thread that reads them.
    std::atomic<bool> held_{false};
    std::atomic<bool> release_{false};
    std::thread thread_;
};

// Opens the simulated devices with the slots-per-thread setting raised to kSlotCount, so that a
// stall caused by one slot would show up on the other.
class TransportLoopSlots : public ::testing::Test {
  protected:
    void SetUp() override {
        InitDeviceLink();
        // The setting outlives the test, so the old value is kept for TearDown. The new one is set
        // before the first OpenDevice, so that it is in force when the slots open.
        slotsBefore_ = SlotsPerTransportThread();
        SetSlotsPerTransportThread(kSlotCount);
        const std::vector<devsim::SimDeviceConfig> configs =
            LoopbackDevices(kFirstAddressByte, kDevices);
        host_ = std::make_unique<devsim::SimHost>(configs);
        std::string error;
        ASSERT_TRUE(host_->Start(error)) << error;
        for (const devsim::SimDeviceConfig& config : configs) {
            DeviceInfo record{};
            record.address = config.address;
            const DeviceHandle handle = OpenDevice(record, 0, 0);
            // A fatal failure here still runs TearDown, which closes the handles collected so far.
            ASSERT_NE(handle, 0) << "OpenDevice";
            handles_.push_back(handle);
        }
        ASSERT_EQ(SlotsPerTransportThread(), kSlotCount) << "both slots on one thread";
        SleepMs(100);  // past the blanking of the opens
    }
    void TearDown() override {
        for (DeviceHandle handle : handles_) {
            // A test may have closed a handle itself; such a handle no longer maps to a slot and
            // is skipped.
            if (SlotOfDevice(handle) != kNoDevice) {
                CloseDevice(handle, close_options::kNoBlanking | close_options::kNoControlRecord);
            }
        }
        if (host_) {
            host_->Stop();
        }
        SetSlotsPerTransportThread(slotsBefore_);
    }

    // Handles count from 1 and slots from 0, so handle 1 is slots[0]. The index stays usable after
    // a close, as handles_ is never trimmed.
    DeviceSlot& slot(int d) { return Devices().slots[handles_[static_cast<size_t>(d)] - 1]; }
    devsim::SimDeviceCounters counters(int d) {
        return host_->device(static_cast<size_t>(d)).counters();
    }
    // Succeeds only if the command completes for that slot, which makes it the probe for whether
    // the slot is still served.
    bool ReadsMemory(int d) {
        uint8_t bytes[4];
        return ReadMemory(SlotOfDevice(handles_[static_cast<size_t>(d)]),
                          slot(d).device.info.ramAddress, bytes, sizeof bytes, 0) == kCommandOk;
    }

    std::unique_ptr<devsim::SimHost> host_;
    std::vector<DeviceHandle> handles_;
    int slotsBefore_ = 1;
};

TEST_F(TransportLoopSlots, HeldFrameMutexDefersOnlyItsOwnSlotsFrame) {
    FrameMutexHolder holder(slot(0));
    const uint64_t fragmentsBefore = counters(0).streamFragments;
    // Only the event is set and no frame is written, since WriteFrame would need the mutex that
    // the holder has.
    slot(0).frames.newFrameEvent.Set();  // the frame the holder is writing
    const uint64_t emptyBefore = counters(1).emptyStreamPackets;
    const double t0 = NowMs();
    EXPECT_TRUE(ReadsMemory(1)) << "the other slot's commands go on";
    SleepMs(200);
    const double t1 = NowMs();
    // The elapsed time is measured, not assumed. If the read and the sleep take 220 ms, 11 packets
    // are expected with a tolerance of 2.75, so 9 to 13 pass.
    const double expected = (t1 - t0) / 20.0;
    EXPECT_NEAR(static_cast<double>(counters(1).emptyStreamPackets - emptyBefore), expected,
                std::max(2.0, 0.25 * expected))
        << "the other slot keeps its 20 ms cadence";
    EXPECT_EQ(counters(0).streamFragments, fragmentsBefore) << "nothing of the held frame yet";

    holder.Release();
    EXPECT_GE(WaitFor([&] { return counters(0).streamFragments > fragmentsBefore; }, 1000), 0)
        << "the deferred frame goes out once the mutex is free";
    EXPECT_TRUE(ReadsMemory(0));
}

TEST_F(TransportLoopSlots, SlotWithHeldFrameMutexClosesInTime) {
    FrameMutexHolder holder(slot(0));
    slot(0).frames.newFrameEvent.Set();
    // Gives the transport thread time to run into the held mutex before the close begins.
    SleepMs(20);
    const uint32_t start = MilliTime();
    EXPECT_EQ(
        CloseDevice(handles_[0], close_options::kNoBlanking | close_options::kNoControlRecord), 0);
    // The unsigned difference stays right even if the millisecond clock wraps between the two
    // readings.
    EXPECT_LT(MilliTime() - start, 3000u);
    EXPECT_EQ(SlotOfDevice(handles_[0]), kNoDevice);
    EXPECT_TRUE(ReadsMemory(1)) << "the thread still serves the other slot";
    // Released only now, so the close and the read above both finished while the mutex was held.
    holder.Release();
}

}  // namespace
}  // namespace vorix::testing
