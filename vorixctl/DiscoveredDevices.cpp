/*
 * Scans for devices and turns the answers into the list the commands choose from. DescribeDevices
 * selects twice from the same answers: the full selection gives order and positions, the start-up
 * selection only sets a mark.
 */
#include "vorixctl/DiscoveredDevices.h"

#include "devicelink/DeviceDetails.h"
#include "devicelink/Discovery.h"
#include "vorixctl/DeviceText.h"

namespace vorix::ctl {
namespace {

// Finds the scan answer by address, since the selection is sorted and its indexes do not match
// those of the answers. The result points into found.
const FoundDevice* FoundAt(const FoundDevice* found, int count, uint32_t address) {
    for (int i = 0; i < count; ++i) {
        if (found[i].address == address) {
            return &found[i];
        }
    }
    return nullptr;
}

}  // namespace

std::vector<DiscoveredDevice> DescribeDevices(const FoundDevice* found, int count,
                                              DetailReader readDetails) {
    // Positions count every device, busy ones included, so that a position printed by `list`
    // names the same device in every other command, with or without --all.
    DeviceInfo all[kMaxFoundDevices];
    const int allCount = SelectDevices(found, count, all, kMaxFoundDevices, nullptr, 0,
                                       list_flags::kStartup | list_flags::kAll, readDetails);
    DeviceInfo offered[kMaxFoundDevices];
    // Only the addresses of this selection are used, so details are switched off and no reader is
    // passed.
    const int offeredCount = SelectDevices(found, count, offered, kMaxFoundDevices, nullptr, 0,
                                           list_flags::kStartup & ~list_flags::kDetails, nullptr);
    std::vector<DiscoveredDevice> devices;
    for (int i = 0; i < allCount; ++i) {
        const FoundDevice* answer = FoundAt(found, count, all[i].address);
        if (answer == nullptr) {
            continue;
        }
        DiscoveredDevice device;
        // The index in the full selection, also when an earlier entry was skipped, so positions
        // can have gaps but do not shift.
        device.position = i;
        device.record = all[i];
        device.state = answer->state;
        device.deviceFlags = answer->deviceFlags;
        device.busy = IsBusyPattern(answer->deviceFlags);
        // The struct starts with true, so it must be cleared before the loop can gather matches.
        device.listedByDefault = false;
        for (int j = 0; j < offeredCount; ++j) {
            device.listedByDefault |= offered[j].address == all[i].address;
        }
        device.identity = IdentityText(all[i]);
        device.name = NameText(all[i].name);
        devices.push_back(device);
    }
    return devices;
}

std::vector<DiscoveredDevice> DiscoverDevices() {
    FoundDevice found[kMaxFoundDevices];
    // The buffer has the size that DescribeDevices uses for its own two selections.
    const int count = ScanInterfaces(found);
    return DescribeDevices(found, count, ReadDetailsByOpening);
}

}  // namespace vorix::ctl
