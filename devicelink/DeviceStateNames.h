#pragma once
// The names by which people type and read device states ("network", "ilda-thru", ...), shared
// by the simulator's device keys and vorixctl.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "devicelink/DeviceState.h"

namespace vorix {

struct NamedDeviceState {
    DeviceState state;
    std::string_view name;  // lower case, as typed on a command line
};

// Every state a device can be put in, in the order of their values.
std::span<const NamedDeviceState> NamedDeviceStates();

// The state of a name (exact, lower case); nullopt for an unknown name.
std::optional<DeviceState> DeviceStateByName(std::string_view name);

// The name of a state, "none" for kStateNone; empty for a value without a name.
std::string_view DeviceStateName(uint32_t state);

}  // namespace vorix
