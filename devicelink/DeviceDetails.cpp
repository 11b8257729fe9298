#include "devicelink/DeviceDetails.h"

#include <cstring>

#include "devicelink/DeviceClose.h"
#include "devicelink/DeviceOpen.h"

namespace vorix {
namespace {
constexpr size_t kDataSetName = 272;
}  // namespace

bool ReadDetailsByOpening(const DeviceInfo& record, int32_t& hardwareId, char* name32) {
    const DeviceHandle handle = OpenDevice(record, 0, 0);
    if (handle == 0) {
        return false;
    }
    const DeviceSlot& slot = Devices().slots[handle - 1];
    hardwareId = slot.info.hardwareId;
    std::memset(name32, 0, 32);
    const uint8_t first = slot.dataSet[kDataSetName];
    if (first != 0 && first != 0xFF) {
        std::memcpy(name32, slot.dataSet + kDataSetName, 32);
    }
    CloseDevice(handle, close_options::kNoBlanking);
    return true;
}

}  // namespace vorix
