#include "shell/DeviceSelectionView.h"

#include "maintenance/DeviceInfoText.h"

namespace vorix::shell {

DeviceSelectionView ViewOfDevice(const DeviceSlot& slot) {
    DeviceSelectionView view;
    const auto mode =
        maintenance::StandAloneModeName(slot.deviceState.load(std::memory_order_relaxed));
    view.standAlone = mode.has_value();
    if (view.standAlone) {
        view.modePanelCaption = maintenance::StandAloneModeSentence(*mode);
    } else {
        view.showSdCard = slot.info.applicationDate > kSdCardFirmwareAfter;
        view.showSetupMode = slot.info.applicationDate > kSetupModeFirmwareAfter;
    }
    view.showExtraColourControls = slot.correction.colourChannelCount != 3;
    view.modeFunctionsLocked = (slot.dataSet[kDataSetLockFlagsOffset] & 1) != 0;
    view.showDmxPortMode = slot.info.dmxPortMode == 0;
    return view;
}

}  // namespace vorix::shell
