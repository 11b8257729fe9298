/*
 * Feeds a device's DMX input to the recorder. The universe is read once at construction, so later
 * changes to the settings do not affect an existing source; a handle without a slot leaves it at
 * 0.
 */
#include "artnet/DmxSource.h"

#include "devicelink/ByteOrder.h"
#include "devicelink/DeviceSlot.h"
#include "devicelink/DmxOutput.h"

namespace vorix::artnet {
namespace {

constexpr size_t kArtNetUniverseByte = 38;

}  // namespace

uint16_t DataSetArtNetUniverse(const uint8_t* dataSet) {
    const uint16_t universe = GetU16(dataSet + kArtNetUniverseByte);
    return universe == 0xFFFF ? 0 : universe;
}

DeviceDmxSource::DeviceDmxSource(DeviceHandle handle) : handle_(handle) {
    if (const DeviceSlot* slot = SlotOf(handle)) {
        universe_ = DataSetArtNetUniverse(slot->settings.dataSet);
    }
}

size_t DeviceDmxSource::TakeInput(uint8_t* out, size_t capacity) {
    return TakeDmxInput(handle_, out, capacity);
}

}  // namespace vorix::artnet
