#include "devicelink/DeviceClose.h"

#include "devicelink/CommandSession.h"
#include "devicelink/ControlRecord.h"
#include "devicelink/FrameOutput.h"
#include "devicelink/HeldCommands.h"
#include "devicelink/NetTrace.h"
#include "devicelink/Transport.h"
#include "platform/Clock.h"
#include "platform/Locks.h"

namespace vorix {
namespace {

constexpr uint32_t kTraceClose = 8;
constexpr uint32_t kFinalBlankWaitMs = 1000;
constexpr uint32_t kWorkerStopTimeoutMs = 3000;

// Waits up to 1,000 ms in all until the blank frame itself is done. One WaitFrameDone can end
// early on the done signal of the frame before it, and the device must not be handed back
// while it still shows that frame.
void WaitForTheBlank(DeviceHandle handle) {
    const uint32_t start = MilliTime();
    int done = 0;
    while (!done) {
        const uint32_t elapsed = MilliTime() - start;
        if (elapsed >= kFinalBlankWaitMs || WaitFrameDone(handle, kFinalBlankWaitMs - elapsed,
                                                          nullptr, &done) != kWaitHandleValid) {
            return;
        }
    }
}

void SetSlotMapEntry(DeviceHandle handle, int32_t entry) {
    Devices().slotMap[handle - 1].store(entry, std::memory_order_release);
    RebuildReverseMap();
}

}  // namespace

int CloseDevice(DeviceHandle handle, uint32_t options) {
    DeviceTable& table = Devices();
    const bool inRange = handle >= 1 && handle <= kSlotCount;
    if (inRange && table.slotMap[handle - 1].load() == -handle &&
        (options & close_options::kPark) == 0) {
        const bool locked = WaitLock(table.lock, kDeviceTableLockTimeoutMs);
        SetSlotMapEntry(handle, kNoDevice);
        if (locked) {
            ReleaseLock(table.lock);
        }
    }
    // Any open handle closes, also one whose device has meanwhile switched to a state that makes
    // it unusable (expert mode, say): otherwise its worker and socket would live for ever.
    const bool open = inRange && table.slotMap[handle - 1].load() == handle;
    const int slotIndex = open ? handle - 1 : kNoDevice;
    if (slotIndex == kNoDevice) {
        TraceRecord(kTraceClose, static_cast<uint32_t>(handle), options, 0, 0, 1, nullptr, 0);
        return 1;
    }
    DeviceSlot& slot = table.slots[slotIndex];
    int result = 1;
    {
        CommandSession session(slotIndex);
        if (slot.device.info.firmwareKind.load() == kFirmwareApplication) {
            if ((options & close_options::kNoBlanking) == 0) {
                BlankOutput(handle);
                WaitForTheBlank(handle);
            }
            slot.connection.outputMode.store(kOutputRequestsOnly);
            if ((options & close_options::kNoControlRecord) == 0) {
                ControlRecord record;
                record.networkMode = control::kClose;
                record.dmxAuxSize = 0xFFFF;
                record.dmxOutputSize = 0xFFFF;
                record.shutter = control::kShutterClose;
                held::SendControl(slotIndex, record);
            }
        }
        StopTransportWorker(slotIndex, kWorkerStopTimeoutMs);
        const bool locked = WaitLock(table.lock, kDeviceTableLockTimeoutMs);
        SetSlotMapEntry(handle, (options & close_options::kPark) ? -handle : kNoDevice);
        slot.connection.socket.Close();
        slot.device.open.store(0, std::memory_order_release);
        result = 0;
        if (locked) {
            ReleaseLock(table.lock);
        }
    }
    TraceRecord(kTraceClose, static_cast<uint32_t>(handle), options, 0, 0,
                static_cast<uint32_t>(result), nullptr, 0);
    return result;
}

}  // namespace vorix
