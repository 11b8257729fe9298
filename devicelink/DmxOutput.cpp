#include "devicelink/DmxOutput.h"

#include <algorithm>
#include <cstring>

#include "devicelink/CommandResults.h"
#include "devicelink/NetTrace.h"

namespace vorix {

int SetDmxOutput(DeviceHandle handle, const uint8_t* values, size_t length) {
    DeviceSlot* slot = SlotOf(handle);
    if (slot == nullptr || values == nullptr) {
        return kDmxUnchanged;
    }
    const size_t count = std::min(length, kDmxOutputSize);
    const bool changed = std::memcmp(slot->dmxOutput, values, count) != 0;
    if (changed) {
        std::memcpy(slot->dmxOutput, values, count);
        slot->dmxOutputChanged.store(1, std::memory_order_release);
        slot->dmxEvent.Set();
    }
    const int result = changed ? kDmxChanged : kDmxUnchanged;
    TraceRecord(kTraceDmxOutput, static_cast<uint32_t>(handle), static_cast<uint32_t>(count),
                static_cast<uint32_t>(result), 0, 0, values, static_cast<uint32_t>(count));
    return result;
}

}  // namespace vorix
