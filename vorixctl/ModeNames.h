#pragma once
// The operating states `vorixctl mode` can switch a device to, and the control record that
// asks for each.
#include <optional>
#include <string_view>
#include <vector>

#include "devicelink/ControlRecord.h"

namespace vorix::ctl {

struct ModeChoice {
    std::string_view name;    // as typed on the command line
    const char* description;  // for --help
};

// Every mode name in the order --help lists them.
const std::vector<ModeChoice>& ModeChoices();

// The control record for a mode name (exact, lower case); nullopt for an unknown name. All
// fields are zero except the state to switch to and, for network control and the DIP-switch
// state, the request to enter network mode that the device needs with them.
std::optional<ControlRecord> ModeRecord(std::string_view name);

}  // namespace vorix::ctl
