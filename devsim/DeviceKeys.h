#pragma once
#include <string>
#include <string_view>

#include "devsim/SimDeviceConfig.h"

namespace vorix::devsim {

// Applies a device description of comma-separated key=value pairs (the value of --device) on
// top of config. Returns false with a message naming the offending pair; config may then be
// partly changed. Keys: address, name, identity, state, flags, firmware, app-date, boot-date,
// hardware-kind, companion, hardware-id, colours, ram-address, answer, dataset, restart-silence,
// erase-busy, protection, dip-state.
bool ApplyDeviceSpec(std::string_view spec, SimDeviceConfig& config, std::string& error);

// The keys with their values, for the help text.
std::string DeviceSpecHelp();

}  // namespace vorix::devsim
