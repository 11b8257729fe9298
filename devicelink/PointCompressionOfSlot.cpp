// CompressPoints for a device slot: the slot names the hardware the points are packed for.
#include "devicelink/DeviceTable.h"
#include "devicelink/PointCompression.h"

namespace vorix {

uint32_t CompressPoints(int slotIndex, const LaserPoint* points, CompressedFrame& out,
                        uint32_t count, uint32_t pointsPerSecond, int formRequest) {
    if (slotIndex < 0 || slotIndex >= kSlotCount) {
        return 0;
    }
    const DeviceSlot& slot = Devices().slots[slotIndex];
    const CompressionTarget target{slot.device.hardwareKind, slot.device.info.hardwareId};
    return CompressPointsFor(target, points, out, count, pointsPerSecond, formRequest);
}

}  // namespace vorix
