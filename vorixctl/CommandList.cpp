// vorixctl list: what discovery finds, without opening anything.
#include <cstdio>

#include "platform/NetInterfaces.h"
#include "vorixctl/Commands.h"
#include "vorixctl/DeviceText.h"
#include "vorixctl/DiscoveredDevices.h"
#include "vorixctl/ExitCodes.h"

namespace vorix::ctl {

// Runs discovery once, keeps the devices that are listed by default, or all of them with --all,
// and prints them as a JSON array or as one text row each. Both forms work from the same filtered
// copy, so they agree on which devices appear. An empty result is not an error: the command still
// returns kExitOk.
int RunList(const CommandArgs& arguments) {
    CommandArguments parsed;
    if (!ParseOrReport("list", arguments, {.json = true, .all = true}, 0, 0, parsed)) {
        return kExitUsage;
    }
    const std::vector<DiscoveredDevice> found = DiscoverDevices();
    std::vector<DiscoveredDevice> shown;
    for (const DiscoveredDevice& device : found) {
        if (parsed.all || device.listedByDefault) {
            shown.push_back(device);
        }
    }
    if (parsed.json) {
        std::printf("[");
        for (size_t i = 0; i < shown.size(); ++i) {
            const DiscoveredDevice& d = shown[i];
            // The comma is written in front of each entry but the first, so none is left after the
            // last.
            std::printf(
                "%s\n  {\"position\": %d, \"identity\": \"%s\", \"address\": \"%s\", "
                "\"state\": \"%s\", \"available\": %s, \"busy\": %s, \"firmware\": %u, "
                "\"hardware_id\": %d, \"name\": \"%s\"}",
                i == 0 ? "" : ",", d.position, d.identity.c_str(),
                FormatIpv4(d.record.address).c_str(), StateName(d.state).c_str(),
                d.record.available ? "true" : "false", d.busy ? "true" : "false",
                d.record.versionWords[0], d.record.hardwareId, JsonEscaped(d.name).c_str());
        }
        // With no entries the output is exactly "[]"; otherwise the closing bracket goes on its
        // own line.
        std::printf("%s]\n", shown.empty() ? "" : "\n");
        return kExitOk;
    }
    std::printf("Found %zu device(s).", shown.size());
    // shown is a subset of found, so the unsigned subtraction cannot wrap: 5 found and 3 shown
    // give "2 more".
    if (shown.size() < found.size()) {
        std::printf(" %zu more busy or in other states: --all", found.size() - shown.size());
    }
    std::printf("\n");
    for (const DiscoveredDevice& d : shown) {
        // Busy is tested first and hides the available flag in this column, while the JSON form
        // gives both.
        std::printf("%2d  %s  %-15s  %-16s  %-11s  firmware %u  Hardware-ID: %i  %s\n", d.position,
                    d.identity.c_str(), FormatIpv4(d.record.address).c_str(),
                    StateName(d.state).c_str(),
                    d.busy ? "busy" : (d.record.available ? "available" : "stand-alone"),
                    d.record.versionWords[0], d.record.hardwareId, d.name.c_str());
    }
    return kExitOk;
}

}  // namespace vorix::ctl
