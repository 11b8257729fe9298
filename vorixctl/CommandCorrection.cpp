// vorixctl correction: which projector section of a settings file binds to a device, and the
// output correction it resolves to, as the window would read it at start-up. The device is
// opened only to learn its identity and name; nothing is sent to its output.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "correction/ProjectorConfigFile.h"
#include "devicelink/DeviceTable.h"
#include "platform/IniFile.h"
#include "platform/SettingsLocation.h"
#include "vorixctl/Commands.h"
#include "vorixctl/DeviceText.h"
#include "vorixctl/ExitCodes.h"
#include "vorixctl/OpenedDevice.h"

namespace vorix::ctl {
namespace {

// Section 0 stands for no bound section. Both printers test for it before using this text, so
// there the answer is "name" or "identity".
const char* BindingText(const correction::ResolvedProjector& resolved) {
    if (resolved.section == 0) {
        return "none";
    }
    return resolved.byName ? "name" : "identity";
}

void PrintText(const correction::ListedProjector& device, const std::string& file,
               const correction::ResolvedProjector& resolved) {
    std::printf("device        %s (%s, %s)\n", device.deviceId.c_str(),
                device.friendlyName.empty() ? "no name" : device.friendlyName.c_str(),
                device.ipText.c_str());
    std::printf("file          %s\n", file.c_str());
    if (resolved.section == 0) {
        std::printf("section       none: the device keeps the defaults\n");
    } else {
        std::printf("section       %s (bound by %s)\n", resolved.sectionName.c_str(),
                    BindingText(resolved));
    }
    std::printf("global level  %f\n", resolved.globalMasterLevel);
    // Printed as key=value, in the order in which resolved.keys holds them.
    for (const auto& [key, value] : resolved.keys) {
        std::printf("%s=%s\n", key.c_str(), value.c_str());
    }
}

void PrintJson(const correction::ListedProjector& device, const std::string& file,
               const correction::ResolvedProjector& resolved) {
    // The quotes are part of the string, because the format below inserts section and binding
    // bare; that is how an unbound device gets a JSON null instead of the text "null".
    const std::string section =
        resolved.section == 0 ? "null" : "\"" + JsonEscaped(resolved.sectionName) + "\"";
    const std::string binding =
        resolved.section == 0 ? "null" : std::string("\"") + BindingText(resolved) + "\"";
    std::printf(
        "{\"identity\": \"%s\", \"name\": \"%s\", \"address\": \"%s\", \"file\": \"%s\", "
        "\"section\": %s, \"bound_by\": %s, \"global_master_level\": %f, \"values\": {",
        JsonEscaped(device.deviceId).c_str(), JsonEscaped(device.friendlyName).c_str(),
        JsonEscaped(device.ipText).c_str(), JsonEscaped(file).c_str(), section.c_str(),
        binding.c_str(), resolved.globalMasterLevel);
    // Empty before the first pair and a comma afterwards, so an empty key list gives a plain {}
    // for the values.
    const char* separator = "";
    for (const auto& [key, value] : resolved.keys) {
        std::printf("%s\"%s\": \"%s\"", separator, JsonEscaped(key).c_str(),
                    JsonEscaped(value).c_str());
        separator = ", ";
    }
    std::printf("}}\n");
}

}  // namespace

int RunCorrection(const CommandArgs& arguments) {
    CommandArguments parsed;
    // One or two positional words are asked for: the device, then optionally the settings file.
    // positional[0] below depends on that minimum.
    if (!ParseOrReport("correction", arguments, {.json = true, .force = true}, 1, 2, parsed)) {
        return kExitUsage;
    }
    std::string file;
    if (parsed.positional.size() == 2) {
        file = parsed.positional[1];
        std::error_code error;
        // Only a file named by the user must exist; a missing one is a usage error. The check
        // comes before the device is opened, so a mistyped path does not touch the device.
        if (!std::filesystem::is_regular_file(file, error)) {
            return UsageError("correction", "no settings file " + file);
        }
    } else {
        file = UsableSettingsFile("VorixNET.ini");
    }
    // Holds the device until the function returns, so the slot is still occupied when
    // ListedProjectorOfSlot reads it. For that reason the opening must stay ahead of the lookup,
    // and slotIndex is used only after the status was found to be kExitOk.
    std::unique_ptr<OpenedDevice> opened;
    int slotIndex = kNoDevice;
    const int status = OpenDeviceToRead(parsed.positional[0], parsed.force, opened, slotIndex);
    if (status != kExitOk) {
        return status;
    }
    const correction::ListedProjector device = correction::ListedProjectorOfSlot(slotIndex);
    // The resolver works on the text of the file and the device's listed data, so both have to be
    // there first.
    const correction::ResolvedProjector resolved =
        correction::ResolveProjectorConfigText(IniFile(file).Text(), device);
    // For display only. An empty path means that no settings file was found to use, and the output
    // says so in both formats.
    const std::string shown = file.empty() ? "(none: the defaults)" : file;
    if (parsed.json) {
        PrintJson(device, shown, resolved);
    } else {
        PrintText(device, shown, resolved);
    }
    return kExitOk;
}

}  // namespace vorix::ctl
