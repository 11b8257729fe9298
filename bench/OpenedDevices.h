/*
 * Holds device handles for one scope: the constructor opens count simulated devices and the
 * destructor closes those that were opened. A caller checks ok() first, then may wait for the
 * blanking and work on the handles or their slots.
 */
#pragma once
// Opens the devices of a SimulatorProcess with OpenDevice and closes them again.
#include <cstdio>
#include <vector>

#include "SimulatorProcess.h"
#include "devicelink/DeviceClose.h"
#include "devicelink/DeviceInfo.h"
#include "devicelink/DeviceLink.h"
#include "devicelink/DeviceOpen.h"
#include "devicelink/DeviceTable.h"
#include "devicelink/FrameOutput.h"

namespace vorix::bench {

class OpenedDevices {
  public:
    OpenedDevices(int count, uint32_t options) {
        InitDeviceLink();
        for (int i = 0; i < count; ++i) {
            DeviceInfo record{};
            record.address = SimulatedAddressValue(i);
            const DeviceHandle handle = OpenDevice(record, 0, options);
            // The first failure ends the constructor with ok_ still false; handles opened before
            // it stay listed, so the destructor closes them.
            if (handle == 0) {
                std::fprintf(stderr, "OpenDevice %s failed\n", SimulatedAddress(i).c_str());
                return;
            }
            handles_.push_back(handle);
        }
        ok_ = true;
    }
    ~OpenedDevices() {
        for (DeviceHandle handle : handles_) {
            CloseDevice(handle, close_options::kNoBlanking);
        }
    }
    OpenedDevices(const OpenedDevices&) = delete;
    OpenedDevices& operator=(const OpenedDevices&) = delete;

    bool ok() const { return ok_; }
    const std::vector<DeviceHandle>& handles() const { return handles_; }
    // Handles count from 1 and slots from 0: handle 3 is slots[2].
    DeviceSlot& slot(size_t i) { return Devices().slots[handles_[i] - 1]; }

    // Waits until the blanking of every open is done (at most timeoutMs each).
    void WaitBlanked(uint32_t timeoutMs = 2000) {
        for (DeviceHandle handle : handles_) {
            int done = 0;
            // Waits in steps of 100 ms, at most 20 of them for 2000; a device not done by then is
            // passed over without a report.
            for (uint32_t waited = 0; waited < timeoutMs && !done; waited += 100) {
                WaitFrameDone(handle, 100, nullptr, &done);
            }
        }
    }

  private:
    std::vector<DeviceHandle> handles_;
    bool ok_ = false;
};

}  // namespace vorix::bench
