#include "devicelink/DmxOutput.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "devicelink/CommandResults.h"
#include "devicelink/NetTrace.h"

namespace vorix {

int SetDmxOutput(DeviceHandle handle, const uint8_t* values, size_t length) {
    DeviceSlot* slot = SlotOf(handle);
    if (slot == nullptr || values == nullptr) {
        return kDmxUnchanged;
    }
    const size_t count = std::min(length, kDmxOutputSize);
    bool changed = false;
    {
        // The worker copies the values into its packet under the same mutex, so a packet never
        // carries half of an update.
        std::lock_guard<std::mutex> guard(slot->frames.frameMutex);
        changed = !slot->dmx.dmxOutputSetSinceOpen ||
                  std::memcmp(slot->dmx.dmxOutput, values, count) != 0;
        if (changed) {
            std::memcpy(slot->dmx.dmxOutput, values, count);
            slot->dmx.dmxOutputSetSinceOpen = true;
        }
    }
    if (changed) {
        slot->dmx.dmxOutputChanged.store(1, std::memory_order_release);
        slot->dmx.dmxEvent.Set();
    }
    const int result = changed ? kDmxChanged : kDmxUnchanged;
    TraceRecord(kTraceDmxOutput, static_cast<uint32_t>(handle), 0, 0, 0,
                static_cast<uint32_t>(result), values, static_cast<uint32_t>(count));
    return result;
}

namespace {

// Copies the stored input under the frame mutex and, when asked, clears it in the same hold.
size_t CopyDmxInput(DeviceHandle handle, uint8_t* out, size_t capacity, bool clear) {
    DeviceSlot* slot = SlotOf(handle);
    if (slot == nullptr || out == nullptr) {
        return 0;
    }
    std::lock_guard<std::mutex> guard(slot->frames.frameMutex);
    const size_t count = std::min<size_t>(slot->dmx.dmxInputLength, capacity);
    std::memcpy(out, slot->dmx.dmxInput, count);
    if (clear) {
        slot->dmx.dmxInputLength = 0;
    }
    return count;
}

}  // namespace

size_t ReadDmxInput(DeviceHandle handle, uint8_t* out, size_t capacity) {
    return CopyDmxInput(handle, out, capacity, false);
}

size_t TakeDmxInput(DeviceHandle handle, uint8_t* out, size_t capacity) {
    return CopyDmxInput(handle, out, capacity, true);
}

}  // namespace vorix
