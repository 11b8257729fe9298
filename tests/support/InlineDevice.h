#pragma once
// Test fixture: one simulated device in this process, attached to a slot with neither sockets
// nor a worker thread. The slot's worker logic (TransportWorkerCore) runs on the test's own
// thread whenever a command waits for it, and the device, the worker and the flash run share
// one manual clock: time passes only while somebody waits, so a run of a minute of device time
// takes milliseconds and every run is the same. Same interface as FlashedDevice, so a check can
// run against either.
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "devicelink/DeviceSlot.h"
#include "devicelink/DeviceTable.h"
#include "devicelink/Transport.h"
#include "devicelink/TransportWorkerCore.h"
#include "devsim/SimDevice.h"
#include "maintenance/FlashRunPorts.h"
#include "support/ManualClock.h"

namespace vorix::testing {

class InlineDevice final : public InlineWorker, public maintenance::FlashRunClock {
  public:
    // The device of config (its clock replaced by this fixture's), powered on with the flash of
    // poweredOnFrom when given (a device after a cut).
    InlineDevice(devsim::SimDeviceConfig config, int slotIndex,
                 const devsim::SimDevice* poweredOnFrom = nullptr);
    ~InlineDevice() override;
    InlineDevice(const InlineDevice&) = delete;
    InlineDevice& operator=(const InlineDevice&) = delete;

    // Attaches the slot as an open does (the information query must answer) and reads the
    // stored DataSet into it.
    ::testing::AssertionResult Start();
    // Detaches; the device may be inspected afterwards.
    devsim::SimDevice& Stop();

    DeviceSlot& slot() { return Devices().slots[slotIndex_]; }
    uint64_t exchanges() const { return device_->exchanges(); }
    DeviceHandle handle() const { return slotIndex_ + 1; }
    // The flash run's clock: its sleeps run the worker.
    maintenance::FlashRunClock& runClock() { return *this; }

    bool WaitFor(Event& event, uint32_t timeoutMs) override;
    void Sleep(uint32_t ms) override;
    void SleepMs(uint32_t ms) override { Sleep(ms); }
    uint64_t NowMs() override { return clock_.NowMs(); }

  private:
    // The slot's socket: what the worker sends is handled by the device at once, and its
    // answers wait to be received.
    class Link final : public DatagramSocket {
      public:
        explicit Link(devsim::SimDevice& device) : device_(device) {}
        int Send(const void* data, size_t length) override;
        int SendTo(const void* data, size_t length, uint32_t, uint16_t) override {
            return Send(data, length);
        }
        int Receive(void* buffer, size_t capacity) override;
        int ReceiveFrom(void* buffer, size_t capacity, uint32_t& address, uint16_t& port) override {
            address = 0;
            port = 0;
            return Receive(buffer, capacity);
        }
        int fd() const override { return -1; }

      private:
        devsim::SimDevice& device_;
        std::deque<std::vector<uint8_t>> answers_;
        uint8_t answer_[devsim::SimDevice::kMaxAnswer];
    };

    // One wake of the worker: whatever may have happened, it takes only what is there.
    void Step();

    int slotIndex_;
    ManualClock clock_;
    std::unique_ptr<devsim::SimDevice> device_;
    Link link_;
    std::unique_ptr<TransportWorkerCore> core_;
    bool attached_ = false;
};

}  // namespace vorix::testing
