/*
 * Passes frames from callers to the slot's worker and reports on their progress. WriteFrame clips
 * count and rate, copies the points into the slot's single frame buffer, raises the frame number
 * and signals the worker; a later call overwrites a frame not yet taken. WaitFrameDone compares
 * that number with the one in the buffer being sent, so it answers for the newest frame only.
 * BlankOutput is WriteFrame with one default point.
 */
#include "devicelink/FrameOutput.h"

#include <algorithm>
#include <mutex>

#include "devicelink/DeviceState.h"
#include "devicelink/NetTrace.h"
#include "devicelink/Transport.h"

namespace vorix {
namespace {

constexpr uint32_t kTraceWriteFrame = 10;
constexpr uint32_t kTraceBlankOutput = 11;
constexpr uint32_t kTraceWaitFrameDone = 12;
constexpr uint32_t kMaxPointPeriod = 0xFFFF;

bool LastFrameDone(const DeviceSlot& slot) {
    const uint32_t frameNumber = slot.frames.frameNumber.load(std::memory_order_acquire);
    const StreamBuffer& sending =
        slot.streams.streamBuffers[slot.streams.sendingBuffer.load(std::memory_order_acquire) %
                                   kStreamBufferCount];
    if (slot.frames.streamMode.load(std::memory_order_acquire) == kStreamBufferedFrames) {
        // The number check keeps an older frame's finished buffer from counting for a frame the
        // worker has not begun to send.
        return sending.frameNumber == frameNumber && sending.doneSignalled != 0;
    }
    return slot.frames.compressedPending.load(std::memory_order_acquire) == 0 &&
           sending.AllSent() && sending.frameNumber == frameNumber;
}

}  // namespace

uint32_t FramePointRate(uint32_t requested, uint32_t deviceClockHz, uint32_t maxPointsPerSecond) {
    // Division rounded up: at 24 MHz (24,000,000 + 65,534) / 65,535 gives 367, while 366 would
    // need a period of 65,573. A clock of 0 yields 1, so the rate is never 0.
    const uint32_t lowest =
        std::max<uint32_t>(1, (deviceClockHz + kMaxPointPeriod - 1) / kMaxPointPeriod);
    // The floor is applied last, so it wins even over a smaller maxPointsPerSecond.
    return std::max(std::min(requested, maxPointsPerSecond), lowest);
}

uint32_t WriteFrame(DeviceHandle handle, const LaserPoint* points, uint32_t count,
                    uint32_t pointsPerSecond, int holdFlag) {
    const int slotIndex = SlotOfDevice(handle);
    if (slotIndex == kNoDevice || count == 0 || points == nullptr) {
        return 0;
    }
    DeviceSlot& slot = Devices().slots[slotIndex];
    count = std::min<uint32_t>(count, kMaxFramePoints);
    pointsPerSecond =
        FramePointRate(pointsPerSecond, slot.device.deviceClockHz, slot.frames.maxPointsPerSecond);
    uint32_t accepted = 0;
    if (holdFlag == 0 &&
        slot.device.info.firmwareKind.load(std::memory_order_acquire) == kFirmwareApplication) {
        {
            std::lock_guard<std::mutex> guard(slot.frames.frameMutex);
            std::copy(points, points + count, slot.frames.frame);
            slot.frames.framePointCount = static_cast<uint16_t>(count);
            slot.frames.framePointsPerSecond = pointsPerSecond;
            slot.frames.newFrameFlag = 1;
            slot.frames.frameNumber.fetch_add(1, std::memory_order_acq_rel);
            // Clears a signal left by an earlier frame, which would otherwise end the single wait
            // in WaitFrameDone at once.
            slot.streams.bufferDoneEvent.Reset();
        }
        // Set after the guard is gone, so a thread it wakes does not find the frame mutex still
        // held here.
        slot.frames.newFrameEvent.Set();
        accepted = count;
    }
    TraceRecord(kTraceWriteFrame, static_cast<uint32_t>(handle), count, pointsPerSecond,
                static_cast<uint32_t>(holdFlag), accepted, points,
                count * static_cast<uint32_t>(sizeof(LaserPoint)));
    return accepted;
}

int BlankOutput(DeviceHandle handle) {
    const LaserPoint blank{};
    const int result = WriteFrame(handle, &blank, 1, kBlankPointsPerSecond, 0) == 1 ? kBlankAccepted
                                                                                    : kBlankRefused;
    TraceRecord(kTraceBlankOutput, static_cast<uint32_t>(handle), 0, 0, 0,
                static_cast<uint32_t>(result), nullptr, 0);
    return result;
}

int WaitFrameDone(DeviceHandle handle, uint32_t timeoutMs, uint16_t* status, int* done) {
    // Trace word: 2 for status, 4 for done, plus 1 once the frame is done, so both outputs and a
    // finished frame give 7.
    const uint32_t outputBits = (status != nullptr ? 2u : 0u) | (done != nullptr ? 4u : 0u);
    const int slotIndex = SlotOfDevice(handle);
    if (slotIndex == kNoDevice) {
        TraceRecord(kTraceWaitFrameDone, static_cast<uint32_t>(handle), timeoutMs, 0, outputBits,
                    kWaitNoDevice, nullptr, 0);
        return kWaitNoDevice;
    }
    DeviceSlot& slot = Devices().slots[slotIndex];
    bool frameDone = LastFrameDone(slot);
    if (!frameDone && timeoutMs != 0) {
        WaitOnWorker(slotIndex, slot.streams.bufferDoneEvent, timeoutMs);
        frameDone = LastFrameDone(slot);
    }
    const uint16_t statusWord =
        frameDone ? 0 : slot.device.deviceStatusWord.load(std::memory_order_acquire);
    if (status != nullptr) {
        *status = statusWord;
    }
    if (done != nullptr) {
        *done = frameDone ? 1 : 0;
    }
    TraceRecord(kTraceWaitFrameDone, static_cast<uint32_t>(handle), timeoutMs, statusWord,
                outputBits + (frameDone ? 1u : 0u), kWaitHandleValid, nullptr, 0);
    return kWaitHandleValid;
}

}  // namespace vorix
