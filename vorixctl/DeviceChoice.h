#pragma once
// Which discovered device a DEVICE argument names.
#include <string>
#include <string_view>
#include <vector>

#include "vorixctl/DiscoveredDevices.h"

namespace vorix::ctl {

struct DeviceChoice {
    int index = -1;     // into the devices given; -1 when error says why not
    std::string error;  // for the user: what matched nothing, or which devices share a name
};

// DEVICE is, in this order: a list position (decimal digits only), an identity as `list`
// prints it (any letter case), or a device name (exact). A name that several devices carry
// chooses none, since acting on the wrong laser is worse than asking again.
DeviceChoice ChooseDevice(const std::vector<DiscoveredDevice>& devices, std::string_view text);

}  // namespace vorix::ctl
