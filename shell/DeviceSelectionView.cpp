/*
 * Turns one device slot into the flags that TForm1::SelectDevice applies to its pages.
 */
#include "shell/DeviceSelectionView.h"

#include "maintenance/DeviceInfoText.h"

namespace vorix::shell {

DeviceSelectionView ViewOfDevice(const DeviceSlot& slot) {
    DeviceSelectionView view;
    const auto mode =
        maintenance::StandAloneModeName(slot.device.deviceState.load(std::memory_order_relaxed));
    view.standAlone = mode.has_value();
    if (view.standAlone) {
        view.modePanelCaption = maintenance::StandAloneModeSentence(*mode);
    } else {
        // The comparison is strict: firmware dated exactly 2018100101 does not show the SD card
        // page. For a stand-alone device neither date is looked at.
        view.showSdCard = slot.device.info.applicationDate > kSdCardFirmwareAfter;
        view.showSetupMode = slot.device.info.applicationDate > kSetupModeFirmwareAfter;
    }
    view.showExtraColourControls = slot.correction.colourChannelCount != 3;
    view.modeFunctionsLocked = (slot.settings.dataSet[kDataSetLockFlagsOffset] & 1) != 0;
    view.showDmxPortMode = slot.device.info.dmxPortMode == 0;
    return view;
}

}  // namespace vorix::shell
