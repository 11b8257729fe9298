#pragma once
// Test fixture: one simulated device served in-process on loopback and attached to a slot with
// its DataSet read, for flash runs; it can stand for the same device powered on again after a
// cut (only the flash of the cut device survives).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "devicelink/Commands.h"
#include "devicelink/DeviceSlot.h"
#include "devicelink/DeviceTable.h"
#include "devsim/SimHost.h"
#include "support/DeviceAttach.h"

namespace vorix::testing {

class FlashedDevice {
  public:
    FlashedDevice(const devsim::SimDeviceConfig& config, int slotIndex,
                  const devsim::SimDevice* poweredOnFrom = nullptr)
        : host_(std::make_unique<devsim::SimHost>(std::vector<devsim::SimDeviceConfig>{config})),
          slotIndex_(slotIndex) {
        if (poweredOnFrom != nullptr) {
            host_->stoppedDevice(0).PowerOnWithFlashOf(*poweredOnFrom);
        }
    }
    ~FlashedDevice() { Stop(); }
    FlashedDevice(const FlashedDevice&) = delete;
    FlashedDevice& operator=(const FlashedDevice&) = delete;

    devsim::SimDevice& beforeStart() { return host_->stoppedDevice(0); }

    // Serves the device, attaches the slot (the information query must answer) and reads the
    // stored DataSet into the slot as an open does.
    ::testing::AssertionResult Start() {
        std::string error;
        if (!host_->Start(error)) {
            return ::testing::AssertionFailure() << error;
        }
        const int attached = AttachSlot(slotIndex_, host_->device(0).config().address);
        if (attached < 0) {
            return ::testing::AssertionFailure() << "attach";
        }
        attached_ = true;
        if (attached != kInfoSupported) {
            return ::testing::AssertionFailure() << "information query: " << attached;
        }
        ReadConfigBlock(slotIndex_, slot().settings.dataSet);
        return ::testing::AssertionSuccess();
    }

    // Detaches and stops the host; the device may be inspected afterwards.
    devsim::SimDevice& Stop() {
        if (attached_) {
            DetachSlot(slotIndex_);
            attached_ = false;
        }
        host_->Stop();
        return host_->stoppedDevice(0);
    }
    DeviceSlot& slot() { return Devices().slots[slotIndex_]; }
    // Requests that asked for a reply so far (the attach's included); any time.
    uint64_t exchanges() const { return host_->device(0).exchanges(); }
    DeviceHandle handle() const { return slotIndex_ + 1; }

  private:
    std::unique_ptr<devsim::SimHost> host_;
    int slotIndex_;
    bool attached_ = false;
};

}  // namespace vorix::testing
