#pragma once
// What the Firmware page tells about the selected device: the sentence about a stand-alone
// operating mode (also the caption of the Manual Control page's mode panel) and the information
// text.
#include <cstdint>
#include <optional>
#include <string>

#include "devicelink/DeviceSlot.h"

namespace vorix::maintenance {

// Name of a stand-alone operating mode ("DMX", "Demo", ...), or nothing for the states the
// computer can drive directly.
std::optional<std::string> StandAloneModeName(uint8_t deviceState);

// "Actual operating mode: <name>. Press button to switch to network mode for manual control."
std::string StandAloneModeSentence(const std::string& modeName);

// The information text of the Firmware page, lines ending in "\r\n"; led by the mode sentence
// (without a line break of its own) when the device runs a stand-alone mode.
std::string FirmwareInfoText(const DeviceSlot& slot);

// The information text of a device that is open but did not confirm network mode: the reason,
// then what the device reported.
std::string NotConfirmedInfoText(const DeviceSlot& slot);

}  // namespace vorix::maintenance
