#pragma once
// How vorixctl shows device fields as text.
#include <cstdint>
#include <string>

#include "devicelink/DeviceInfo.h"

namespace vorix::ctl {

// "%08X:%08X:%08X" of the unmasked identity words, as the device link shows identities.
std::string IdentityText(const DeviceInfo& record);
// The record's name up to its first NUL (names of 32 characters carry none).
std::string NameText(const char* name32);
// Lower-case name of a DeviceState ("network", "dmx", ...), "state N" for other values.
std::string StateName(uint32_t state);
// "application", "boot-loader" or "unknown (N)".
std::string FirmwareKindName(uint32_t firmwareKind);
// Text escaped for a JSON string (quotes, backslash and non-printable bytes).
std::string JsonEscaped(const std::string& text);

}  // namespace vorix::ctl
