/*
 * Runs discovery once with a single filter, opens what it reports and keeps the successes in an
 * ordered list. DiscoverAndOpenDevices has to come before PublishSelectorTable, because the table
 * is written from the handles in that list.
 */
#include "shell/DeviceStartup.h"

#include <algorithm>
#include <cstring>

#include "devicelink/DeviceOpen.h"
#include "devicelink/Discovery.h"
#include "shell/DeviceTexts.h"

namespace vorix::shell {

DeviceFilter StartupFilter(const StartupSettings& settings) {
    DeviceFilter filter{};
    // Cut to one byte less than the field, so the zeroed filter supplies the terminating null.
    const size_t length = std::min(settings.filterName.size(), sizeof filter.name - 1);
    std::memcpy(filter.name, settings.filterName.data(), length);
    filter.hardwareId = settings.filterHardwareId;
    return filter;
}

DeviceList DiscoverAndOpenDevices(const StartupSettings& settings) {
    DeviceInfo found[kMaxFoundDevices]{};
    const DeviceFilter filter = StartupFilter(settings);
    const int count = ListDevices(found, kMaxFoundDevices, &filter, 1, list_flags::kStartup);
    DeviceList devices;
    devices.reserve(kMaxFoundDevices);
    for (int i = 0; i < count; ++i) {
        const DeviceHandle handle = OpenDevice(found[i], 0, 0);
        if (handle != 0) {
            devices.push_back({handle, found[i]});
        }
    }
    return devices;
}

void PublishSelectorTable(const DeviceList& devices) {
    DeviceTable& table = Devices();
    // Covers every selector item, not just the list, so items past its end get handle 0 instead of
    // keeping an earlier one.
    for (int item = 0; item < kSlotCount; ++item) {
        const DeviceHandle handle =
            item < static_cast<int>(devices.size()) ? devices[item].handle : 0;
        table.selector[item].store(handle, std::memory_order_release);
    }
}

std::string EntryTextOf(const DeviceList& devices, int position) {
    const DeviceInfo& info = devices.at(static_cast<size_t>(position)).info;
    return DeviceEntryText(position, info.name, info.address);
}

}  // namespace vorix::shell
