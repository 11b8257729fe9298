#pragma once
// What device selection shows and hides for a device, decided from its slot alone so that the
// window only applies it.
#include <cstdint>

#include "devicelink/DeviceSlot.h"
#include "pagekit/DeviceView.h"

namespace vorix::shell {

// Firmware versions (dates written YYYYMMDDNN) above which the pages exist on the device.
inline constexpr uint32_t kSdCardFirmwareAfter = 2018100101;
inline constexpr uint32_t kSetupModeFirmwareAfter = 2019112901;
// DataSet byte with the lock flags; bit 0 locks the operating-mode and correction functions.
inline constexpr size_t kDataSetLockFlagsOffset = 354;

using pagekit::DeviceSelectionView;

DeviceSelectionView ViewOfDevice(const DeviceSlot& slot);

}  // namespace vorix::shell
