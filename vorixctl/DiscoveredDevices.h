#pragma once
// The devices one discovery scan found, in the device link's order, with what vorixctl shows
// and decides on: state, busy pattern and whether a plain `list` shows them.
#include <cstdint>
#include <string>
#include <vector>

#include "devicelink/DeviceInfo.h"
#include "devicelink/Discovery.h"
#include "devicelink/DiscoveryPacket.h"

namespace vorix::ctl {

struct DiscoveredDevice {
    int position = 0;  // index in the full, sorted list: the same for every command
    DeviceInfo record{};
    uint16_t state = 0;
    uint32_t deviceFlags = 0;
    bool busy = false;            // busy pattern: another controller holds the device
    bool listedByDefault = true;  // what discovery at start-up would offer
    std::string identity;
    std::string name;
};

// Turns scan answers into the list: every device, sorted and filled as discovery lists them;
// listedByDefault marks the ones discovery's start-up selection keeps. readDetails fetches
// HardwareId and name of devices that gave the short answer (none: they stay -1 and empty).
std::vector<DiscoveredDevice> DescribeDevices(const FoundDevice* found, int count,
                                              DetailReader readDetails = nullptr);

// Scans the networks discovery may use (about 100 ms per network) and describes the answers.
std::vector<DiscoveredDevice> DiscoverDevices();

}  // namespace vorix::ctl
