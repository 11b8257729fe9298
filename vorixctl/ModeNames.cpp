#include "vorixctl/ModeNames.h"

#include "devicelink/DeviceState.h"

namespace vorix::ctl {
namespace {

struct ModeEntry {
    ModeChoice choice;
    uint16_t targetState;
    bool enterNetworkMode;
};

const ModeEntry kModes[] = {
    {{"network", "computer control (network streaming)"}, kStateNetwork, true},
    {{"dmx", "stand-alone DMX"}, kStateDmx, false},
    {{"sound-to-light", "stand-alone sound-to-light"}, kStateSoundToLight, false},
    {{"demo", "stand-alone demo"}, kStateDemo, false},
    {{"ilda-transmitter", "ILDA bridge transmitter"}, kStateIldaBridgeTransmitter, false},
    {{"ilda-receiver", "ILDA bridge receiver"}, kStateIldaBridgeReceiver, false},
    {{"ilda-thru", "ILDA thru"}, kStateIldaThru, false},
    {{"expert", "expert"}, kStateExpert, false},
    {{"dip", "the state the device's DIP switches select"}, control::kFollowDipSwitches, true},
};

}  // namespace

const std::vector<ModeChoice>& ModeChoices() {
    static const std::vector<ModeChoice> choices = [] {
        std::vector<ModeChoice> list;
        for (const ModeEntry& entry : kModes) {
            list.push_back(entry.choice);
        }
        return list;
    }();
    return choices;
}

std::optional<ControlRecord> ModeRecord(std::string_view name) {
    for (const ModeEntry& entry : kModes) {
        if (name == entry.choice.name) {
            ControlRecord record;
            record.targetState = entry.targetState;
            if (entry.enterNetworkMode) {
                record.networkMode = control::kEnterNetworkMode;
            }
            return record;
        }
    }
    return std::nullopt;
}

}  // namespace vorix::ctl
