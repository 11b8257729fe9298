/*
 * Both lookups and the public list draw on one table, so a state added there can be listed, parsed
 * and printed at once.
 */
#include "devicelink/DeviceStateNames.h"

namespace vorix {
namespace {

constexpr NamedDeviceState kNamedStates[] = {
    {kStateNetwork, "network"},
    {kStateDmx, "dmx"},
    {kStateSoundToLight, "sound-to-light"},
    {kStateDemo, "demo"},
    {kStateIldaBridgeTransmitter, "ilda-transmitter"},
    {kStateIldaBridgeReceiver, "ilda-receiver"},
    {kStateIldaThru, "ilda-thru"},
    {kStateSampler, "sampler"},
    {kStateExpert, "expert"},
};

}  // namespace

std::span<const NamedDeviceState> NamedDeviceStates() {
    return kNamedStates;
}

std::optional<DeviceState> DeviceStateByName(std::string_view name) {
    for (const NamedDeviceState& named : kNamedStates) {
        if (name == named.name) {
            return named.state;
        }
    }
    return std::nullopt;
}

std::string_view DeviceStateName(uint32_t state) {
    // This name is for display only: kStateNone has no table entry, so DeviceStateByName("none")
    // gives nullopt.
    if (state == kStateNone) {
        return "none";
    }
    for (const NamedDeviceState& named : kNamedStates) {
        if (state == named.state) {
            return named.name;
        }
    }
    return {};
}

}  // namespace vorix
