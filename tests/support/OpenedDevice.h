#pragma once
// Test fixture: one simulated device served in-process on a loopback address and opened the
// way the program opens devices (OpenDevice), so that the transport worker's own traffic can be
// observed at the device: its counters while it runs, everything else after StopAll.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "devicelink/DeviceSlot.h"
#include "devicelink/DeviceTable.h"
#include "devsim/SimDeviceConfig.h"
#include "devsim/SimHost.h"

namespace vorix::testing {

class OpenedDeviceTest : public ::testing::Test {
  protected:
    void TearDown() override { StopAll(); }

    // A default device on 127.0.0.lastByte whose identity is unique to that address: the
    // process-wide reconnect watchdog never takes it for a device another test parked.
    static devsim::SimDeviceConfig DeviceAt(uint8_t lastByte);

    // Serves config and opens it with OpenDevice(options); the handle, or 0 (with a test
    // failure recorded) when the host or the open failed.
    DeviceHandle ServeAndOpen(const devsim::SimDeviceConfig& config, uint32_t options);
    // Closes the handle without blanking or control record, then stops the host: afterwards the
    // device's state may be read through stoppedDevice(). Safe to call twice.
    void StopAll();

    DeviceHandle handle() const { return handle_; }
    DeviceSlot& slot() { return Devices().slots[handle_ - 1]; }
    devsim::SimDeviceCounters counters() const { return host_->device(0).counters(); }
    devsim::SimDevice& stoppedDevice() { return host_->stoppedDevice(0); }
    devsim::SimHost& host() { return *host_; }

  private:
    std::unique_ptr<devsim::SimHost> host_;
    DeviceHandle handle_ = 0;
};

// Milliseconds of the steady clock since an arbitrary start, as a double.
double NowMs();

// Polls condition every millisecond until it holds or timeoutMs passed; the milliseconds it
// took, or -1 on time-out.
double WaitFor(const std::function<bool()>& condition, double timeoutMs);

}  // namespace vorix::testing
