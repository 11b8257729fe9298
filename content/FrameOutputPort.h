#pragma once
// Where the projector threads send frames: the device link, or a fake in tests.
#include <cstdint>

#include "devicelink/DeviceTable.h"
#include "devicelink/LaserPoint.h"

namespace vorix::content {

class FrameOutputPort {
  public:
    virtual ~FrameOutputPort() = default;
    virtual uint32_t WriteFrame(DeviceHandle device, const LaserPoint* points, uint32_t count,
                                uint32_t pointsPerSecond) = 0;
    // Waits up to timeoutMs for the last written frame to be done.
    virtual void WaitFrameDone(DeviceHandle device, uint32_t timeoutMs) = 0;
    // Darkens the device: a blank frame, confirmed.
    virtual void Blank(DeviceHandle device) = 0;
};

// The device link's WriteFrame, WaitFrameDone and BlankOutput.
class DeviceLinkFrameOutput final : public FrameOutputPort {
  public:
    uint32_t WriteFrame(DeviceHandle device, const LaserPoint* points, uint32_t count,
                        uint32_t pointsPerSecond) override;
    void WaitFrameDone(DeviceHandle device, uint32_t timeoutMs) override;
    void Blank(DeviceHandle device) override;
};

}  // namespace vorix::content
