#pragma once
// The fixed texts the window shows about a device: its selector entry and the DMX input memo.
// The stand-alone mode sentence and the information text are the Firmware page's
// (maintenance/DeviceInfoText.h).
#include <cstddef>
#include <cstdint>
#include <string>

namespace vorix::shell {

// "%i:%s @%s" (position + 1, name, dotted address), or "%i@%s" when the name is not set: empty,
// or erased (first byte 0 or 0xFF). name is at most 32 bytes, not necessarily terminated.
std::string DeviceEntryText(int position, const char* name, uint32_t addressNetworkOrder);

// The 512 DMX input channels that follow the start code in input[0], as 32 rows of 16 values:
// " %03i:  " and the row's first channel, "%02X " per value, "  " after the eighth, "\r\n".
// Channels beyond length read as 0.
std::string DmxInputText(const uint8_t* input, size_t length);

}  // namespace vorix::shell
