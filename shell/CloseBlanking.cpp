/*
 * Works out from each device's slot whether the program may have lit it, then sends a blank frame
 * and waits until the device has finished it. DarkenLitDevices drives this for the whole slot
 * table, passing a snapshot from OutputOf to MayHaveLit and the chosen handles to BlankAndWait.
 * The waits add up: three devices that do not answer can take 3000 ms.
 */
#include "shell/CloseBlanking.h"

#include "devicelink/DeviceState.h"
#include "devicelink/FrameOutput.h"
#include "devicelink/Transport.h"
#include "platform/Clock.h"

namespace vorix::shell {

OutputAtClose OutputOf(const DeviceSlot& slot) {
    OutputAtClose output;
    output.applicationRuns = slot.device.info.firmwareKind.load() == kFirmwareApplication;
    output.outputMode = slot.connection.outputMode.load();
    output.deviceState = slot.device.deviceState.load();
    return output;
}

bool MayHaveLit(const OutputAtClose& output) {
    const bool streamed =
        output.outputMode == kOutputNetworkStreaming || output.outputMode == kOutputBatchStreaming;
    const bool bridge = output.deviceState == kStateIldaBridgeTransmitter ||
                        output.deviceState == kStateIldaBridgeReceiver;
    return output.applicationRuns && streamed && !bridge;
}

bool BlankAndWait(DeviceHandle handle, uint32_t timeoutMs) {
    if (BlankOutput(handle) != kBlankAccepted) {
        return false;
    }
    const uint32_t start = MilliTime();
    int done = 0;
    while (!done) {
        // Unsigned subtraction survives a wrap of the counter: from 0xFFFFFFF0 to 0x10 gives 32
        // ms. Each pass waits only for the remainder, 700 ms after 300 of 1000.
        const uint32_t elapsed = MilliTime() - start;
        if (elapsed >= timeoutMs ||
            WaitFrameDone(handle, timeoutMs - elapsed, nullptr, &done) != kWaitHandleValid) {
            return false;
        }
    }
    return true;
}

std::vector<DeviceHandle> DarkenLitDevices() {
    std::vector<DeviceHandle> blanked;
    for (int slotIndex = 0; slotIndex < kSlotCount; ++slotIndex) {
        const DeviceHandle handle = DeviceOfSlot(slotIndex);
        const DeviceSlot* slot = handle > 0 ? SlotOf(handle) : nullptr;
        if (slot != nullptr && MayHaveLit(OutputOf(*slot))) {
            BlankAndWait(handle, kCloseBlankWaitMs);
            blanked.push_back(handle);
        }
    }
    return blanked;
}

}  // namespace vorix::shell
