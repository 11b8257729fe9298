#pragma once
#include <string>
#include <string_view>

#include "devsim/SimDeviceConfig.h"

namespace vorix::devsim {

// Applies a device description of comma-separated key=value pairs (the value of --device) on
// top of config. Returns false with a message naming the offending pair; config may then be
// partly changed. The keys, their values and their parsers stand in one table in
// DeviceKeys.cpp; the fault keys come from FaultKeys.h.
bool ApplyDeviceSpec(std::string_view spec, SimDeviceConfig& config, std::string& error);

// The keys with their values, for the help text.
std::string DeviceSpecHelp();

// The keys as the README's Markdown table (header and one row per key), fault keys last.
std::string DeviceKeyTable();

}  // namespace vorix::devsim
