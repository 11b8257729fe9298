#pragma once
// The fixed texts the window shows about a device: its selector entry, the sentence about a
// stand-alone operating mode, the information text of the Firmware page and the DMX input memo.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "devicelink/DeviceSlot.h"

namespace vorix::shell {

// "%i:%s @%s" (position + 1, name, dotted address), or "%i@%s" when the name is not set: empty,
// or erased (first byte 0 or 0xFF). name is at most 32 bytes, not necessarily terminated.
std::string DeviceEntryText(int position, const char* name, uint32_t addressNetworkOrder);

// Name of a stand-alone operating mode ("DMX", "Demo", ...), or nothing for the states the
// computer can drive directly.
std::optional<std::string> StandAloneModeName(uint8_t deviceState);

// "Actual operating mode: <name>. Press button to switch to network mode for manual control."
std::string StandAloneModeSentence(const std::string& modeName);

// The information text of the Firmware page, lines ending in "\r\n"; led by the mode sentence
// (without a line break of its own) when the device runs a stand-alone mode.
std::string FirmwareInfoText(const DeviceSlot& slot);

// The 512 DMX input channels that follow the start code in input[0], as 32 rows of 16 values:
// " %03i:  " and the row's first channel, "%02X " per value, "  " after the eighth, "\r\n".
// Channels beyond length read as 0.
std::string DmxInputText(const uint8_t* input, size_t length);

}  // namespace vorix::shell
