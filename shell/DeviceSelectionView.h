#pragma once
// What device selection shows and hides for a device, decided from its slot alone so that the
// window only applies it.
#include <cstdint>
#include <string>

#include "devicelink/DeviceSlot.h"

namespace vorix::shell {

// Firmware versions (dates written YYYYMMDDNN) above which the pages exist on the device.
inline constexpr uint32_t kSdCardFirmwareAfter = 2018100101;
inline constexpr uint32_t kSetupModeFirmwareAfter = 2019112901;
// DataSet byte with the lock flags; bit 0 locks the operating-mode and correction functions.
inline constexpr size_t kDataSetLockFlagsOffset = 354;

struct DeviceSelectionView {
    bool standAlone = false;              // the mode panel covers the Manual Control page
    std::string modePanelCaption;         // caption of the panel's button when standAlone
    bool showSdCard = false;              // only when !standAlone
    bool showSetupMode = false;           // only when !standAlone
    bool showExtraColourControls = true;  // intensity and user colours (not for 3 channels)
    bool modeFunctionsLocked = false;     // hides mode switching and correction pages
    bool showDmxPortMode = false;         // the "DMX Port Mode" group of the Settings pages
};

DeviceSelectionView ViewOfDevice(const DeviceSlot& slot);

}  // namespace vorix::shell
