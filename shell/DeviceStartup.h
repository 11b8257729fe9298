#pragma once
// Finding and opening the devices at start-up, and the device list the window keeps for the
// run: devices in discovery order, at most 16, list position k = selector item k.
#include <string>
#include <vector>

#include "devicelink/DeviceInfo.h"
#include "devicelink/DeviceTable.h"
#include "shell/StartupSettings.h"

namespace vorix::shell {

struct DeviceListEntry {
    DeviceHandle handle = 0;
    DeviceInfo info{};  // as discovery reported it (address, name)
};
using DeviceList = std::vector<DeviceListEntry>;

// The one discovery filter of start-up: the name pattern and the HardwareId, all else "any".
DeviceFilter StartupFilter(const StartupSettings& settings);

// Lists the devices (flags 510: every state, details read) and opens each with options 0;
// devices that fail to open are left out without a message.
DeviceList DiscoverAndOpenDevices(const StartupSettings& settings);

// Every list position gets its selector item, also a device that is not usable at this moment
// (parked by the watchdog, say): item k stays position k, and the device works again once it
// is back. Publishes the item -> handle table that DeviceOfListIndex reads.
void PublishSelectorTable(const DeviceList& devices);

// Selector text of position k (see DeviceEntryText).
std::string EntryTextOf(const DeviceList& devices, int position);

}  // namespace vorix::shell
