/*
 * Turns the mode names typed on the command line into control records. One table drives both
 * directions: the help list and the lookup walk the same rows and take each name from the same
 * helper, so a row added to the table appears in both.
 */
#include "vorixctl/ModeNames.h"

#include "devicelink/DeviceState.h"
#include "devicelink/DeviceStateNames.h"

namespace vorix::ctl {
namespace {

struct ModeEntry {
    uint16_t targetState;
    const char* description;  // for --help
    bool enterNetworkMode;
};

// The name of each mode is its state's name; only the DIP-switch choice has one of its own.
constexpr const char* kDipSwitchMode = "dip";

// Row order is the order of the help list. The lookup takes the first row whose name matches, so
// names must stay distinct.
const ModeEntry kModes[] = {
    {kStateNetwork, "computer control (network streaming)", true},
    {kStateDmx, "stand-alone DMX", false},
    {kStateSoundToLight, "stand-alone sound-to-light", false},
    {kStateDemo, "stand-alone demo", false},
    {kStateIldaBridgeTransmitter, "ILDA bridge transmitter", false},
    {kStateIldaBridgeReceiver, "ILDA bridge receiver", false},
    {kStateIldaThru, "ILDA thru", false},
    {kStateExpert, "expert", false},
    {control::kFollowDipSwitches, "the state the device's DIP switches select", true},
};

std::string_view ModeName(const ModeEntry& entry) {
    return entry.targetState == control::kFollowDipSwitches ? kDipSwitchMode
                                                            : DeviceStateName(entry.targetState);
}

}  // namespace

const std::vector<ModeChoice>& ModeChoices() {
    // Built on the first call and then shared. The entries hold views, not copies, so the text
    // behind each name must outlive the list.
    static const std::vector<ModeChoice> choices = [] {
        std::vector<ModeChoice> list;
        for (const ModeEntry& entry : kModes) {
            list.push_back({ModeName(entry), entry.description});
        }
        return list;
    }();
    return choices;
}

std::optional<ControlRecord> ModeRecord(std::string_view name) {
    for (const ModeEntry& entry : kModes) {
        if (name == ModeName(entry)) {
            ControlRecord record;
            record.targetState = entry.targetState;
            // Stand-alone rows leave networkMode at its default: the DMX row sets targetState
            // alone, while "dip" sets both fields.
            if (entry.enterNetworkMode) {
                record.networkMode = control::kEnterNetworkMode;
            }
            return record;
        }
    }
    return std::nullopt;
}

}  // namespace vorix::ctl
