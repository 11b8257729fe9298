/*
 * Gets a device's hardware id and name through a short open and close, leaving both outputs
 * untouched if the open fails.
 */
#include "devicelink/DeviceDetails.h"

#include "devicelink/DataSetName.h"

#include "devicelink/DeviceClose.h"
#include "devicelink/DeviceOpen.h"

namespace vorix {
bool ReadDetailsByOpening(const DeviceInfo& record, int32_t& hardwareId, char* name32) {
    const DeviceHandle handle = OpenDevice(record, 0, 0);
    if (handle == 0) {
        return false;
    }
    const DeviceSlot& slot = Devices().slots[handle - 1];
    hardwareId = slot.device.info.hardwareId;
    CopyDataSetName(slot.settings.dataSet, name32, kDataSetNameSize);
    // Comes after both values are copied out of the slot. Only blanking is skipped; application
    // firmware still gets the final control record.
    CloseDevice(handle, close_options::kNoBlanking);
    return true;
}

}  // namespace vorix
