// vorixctl info: opens a device and shows what its information exchange gave.
#include <cstdio>
#include <memory>

#include "devicelink/DeviceTable.h"
#include "vorixctl/Commands.h"
#include "vorixctl/DeviceText.h"
#include "vorixctl/ExitCodes.h"
#include "vorixctl/OpenedDevice.h"

namespace vorix::ctl {
namespace {

// Opens one device for reading and prints the contents of its slot in the device table, as aligned
// text or as a single JSON object. RunInfo gets the slot index from OpenDeviceToRead and passes
// the slot to PrintText or PrintJson, which show the same fields. Both take the temperature from
// TemperatureText, so the rule for when a reading exists is kept in one place.
constexpr uint8_t kExtendedInfoHardwareKind = 2;  // only the extended reply reports temperature

// An empty string means that there is no reading; PrintText turns it into "not reported" and
// PrintJson into null. The stored value counts tenths of a degree, so 423 becomes "42.3".
std::string TemperatureText(const DeviceSlot& slot) {
    if (slot.device.hardwareKind != kExtendedInfoHardwareKind) {
        return {};
    }
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", slot.device.cpuTemperature / 10.0);
    return text;
}

void PrintText(const DeviceSlot& slot) {
    const DeviceInformation& info = slot.device.info;
    const std::string temperature = TemperatureText(slot);
    std::printf("identity         %s\n", slot.device.identityText);
    std::printf("address          %s\n", slot.device.ipText);
    // The explicit load() is needed because an atomic object cannot be passed through printf's
    // variable arguments.
    std::printf("firmware         %s (%u)\n", FirmwareKindName(info.firmwareKind).c_str(),
                info.firmwareKind.load());
    std::printf("application date %u\n", info.applicationDate);
    std::printf("boot loader date %u\n", info.bootLoaderDate);
    std::printf("state            %s (%u)\n", StateName(slot.device.deviceState).c_str(),
                slot.device.deviceState.load());
    std::printf("hardware kind    %u (companion %u)\n", slot.device.hardwareKind,
                slot.device.companionValue);
    std::printf("HardwareId       %d\n", info.hardwareId);
    std::printf("colour channels  %u\n", slot.correction.colourChannelCount);
    // The joined string is a temporary, but it lives until the whole printf call has ended, so its
    // c_str() stays valid for the call.
    std::printf("temperature      %s\n",
                temperature.empty() ? "not reported" : (temperature + " C").c_str());
    std::printf("name             %s\n", NameText(slot.device.nameText).c_str());
}

void PrintJson(const DeviceSlot& slot) {
    const DeviceInformation& info = slot.device.info;
    const std::string temperature = TemperatureText(slot);
    // The temperature has no quotes around it in the format, so it comes out as a JSON number or
    // as null. The name is escaped because a quote or backslash in it would break the object.
    std::printf(
        "{\"identity\": \"%s\", \"address\": \"%s\", \"firmware_kind\": \"%s\", "
        "\"firmware_kind_value\": %u, \"application_date\": %u, \"boot_loader_date\": %u, "
        "\"state\": \"%s\", \"state_value\": %u, \"hardware_kind\": %u, \"companion\": %u, "
        "\"hardware_id\": %d, \"colour_channels\": %u, \"temperature_celsius\": %s, "
        "\"name\": \"%s\"}\n",
        slot.device.identityText, slot.device.ipText, FirmwareKindName(info.firmwareKind).c_str(),
        info.firmwareKind.load(), info.applicationDate, info.bootLoaderDate,
        StateName(slot.device.deviceState).c_str(), slot.device.deviceState.load(),
        slot.device.hardwareKind, slot.device.companionValue, info.hardwareId,
        slot.correction.colourChannelCount, temperature.empty() ? "null" : temperature.c_str(),
        JsonEscaped(NameText(slot.device.nameText)).c_str());
}

}  // namespace

int RunInfo(const CommandArgs& arguments) {
    CommandArguments parsed;
    if (!ParseOrReport("info", arguments, {.json = true, .force = true}, 1, 1, parsed)) {
        return kExitUsage;
    }
    std::unique_ptr<OpenedDevice> opened;
    int slotIndex = kNoDevice;
    // slotIndex starts as kNoDevice and is used as a table index only after kExitOk. opened has to
    // stay in scope while the slot is printed, since it owns the open device.
    const int status = OpenDeviceToRead(parsed.positional[0], parsed.force, opened, slotIndex);
    if (status != kExitOk) {
        return status;
    }
    const DeviceSlot& slot = Devices().slots[slotIndex];
    if (parsed.json) {
        PrintJson(slot);
    } else {
        PrintText(slot);
    }
    return kExitOk;
}

}  // namespace vorix::ctl
