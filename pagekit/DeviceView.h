#pragma once
// What device selection shows and hides for the selected device. The shell decides it from the
// device's slot alone; the window applies the page tabs and hands it to every page for its own
// controls.
#include <string>

namespace vorix::pagekit {

struct DeviceSelectionView {
    bool standAlone = false;              // the mode panel covers the Manual Control page
    std::string modePanelCaption;         // caption of the panel's button when standAlone
    bool showSdCard = false;              // only when !standAlone
    bool showSetupMode = false;           // only when !standAlone
    bool showExtraColourControls = true;  // intensity and user colours (not for 3 channels)
    bool modeFunctionsLocked = false;     // hides mode switching and correction pages
    bool showDmxPortMode = false;         // the "DMX Port Mode" group of the Settings pages
};

}  // namespace vorix::pagekit
