#include "content/FrameOutputPort.h"

#include "devicelink/FrameOutput.h"
#include "platform/Clock.h"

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
    if (BlankOutput(device) != kBlankAccepted) {
        return;
    }
    // One wait may end on an earlier frame's progress: wait until the device plays the blank
    // itself, so that a show started next cannot overtake it.
    const uint32_t start = MilliTime();
    int done = 0;
    while (!done) {
        const uint32_t elapsed = MilliTime() - start;
        if (elapsed >= kBlankConfirmMs ||
            vorix::WaitFrameDone(device, kBlankConfirmMs - elapsed, nullptr, &done) !=
                kWaitHandleValid) {
            return;
        }
    }
}

}  // namespace vorix::content
