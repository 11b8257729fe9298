#include "content/FrameOutputPort.h"

#include "devicelink/FrameOutput.h"

namespace vorix::content {

namespace {
constexpr uint32_t kBlankConfirmMs = 2000;
}

uint32_t DeviceLinkFrameOutput::WriteFrame(DeviceHandle device, const LaserPoint* points,
                                           uint32_t count, uint32_t pointsPerSecond) {
    return vorix::WriteFrame(device, points, count, pointsPerSecond, 0);
}

void DeviceLinkFrameOutput::WaitFrameDone(DeviceHandle device, uint32_t timeoutMs) {
    vorix::WaitFrameDone(device, timeoutMs, nullptr, nullptr);
}

void DeviceLinkFrameOutput::Blank(DeviceHandle device) {
    if (BlankOutput(device) == kBlankAccepted) {
        vorix::WaitFrameDone(device, kBlankConfirmMs, nullptr, nullptr);
    }
}

}  // namespace vorix::content
