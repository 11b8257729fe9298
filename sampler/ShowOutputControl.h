#pragma once
// Switching an output device into and out of sample output for a show, and darkening it
// afterwards. The records are plain values (checked field by field in tests); the device side
// is an interface so that the playback logic can run against a fake.
#include <array>

#include "devicelink/ControlRecord.h"
#include "devicelink/DeviceTable.h"

namespace vorix::sampler {

// Start of sample output: field 34 = 2, field 36 = 0x200D, fields 38, 40, 42 = 1, field 12 = -1.
ControlRecord StartShowOutputRecord();
// End of it, in this order: field 34 = 1 with fields 38, 40, 42 = 1; then field 34 = 0 with
// field 0 = 1.
std::array<ControlRecord, 2> StopShowOutputRecords();

class ShowDeviceControl {
  public:
    virtual ~ShowDeviceControl() = default;
    // Sends the start record; false when the device refused or did not answer.
    virtual bool StartOutput(DeviceHandle device) = 0;
    // Sends the two stop records.
    virtual void StopOutput(DeviceHandle device) = 0;
    // A blank frame, waiting until the device confirms it (bounded).
    virtual void Darken(DeviceHandle device) = 0;
};

// The real devices through the device link.
class LinkShowDeviceControl final : public ShowDeviceControl {
  public:
    bool StartOutput(DeviceHandle device) override;
    void StopOutput(DeviceHandle device) override;
    void Darken(DeviceHandle device) override;
};

}  // namespace vorix::sampler
