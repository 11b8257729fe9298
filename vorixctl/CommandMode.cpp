// vorixctl mode: switches a device's operating state with the control record.
#include <cstdio>
#include <memory>

#include "devicelink/Commands.h"
#include "devicelink/DeviceClose.h"
#include "platform/Clock.h"
#include "vorixctl/Commands.h"
#include "vorixctl/DeviceText.h"
#include "vorixctl/ExitCodes.h"
#include "vorixctl/ModeNames.h"
#include "vorixctl/OpenedDevice.h"

namespace vorix::ctl {
namespace {

// The device reports its new state in the replies that follow; give it as long as the
// program's own mode switch does before reading it back.
constexpr uint32_t kSettleMs = 200;

std::string ModeNameList() {
    std::string names;
    for (const ModeChoice& mode : ModeChoices()) {
        names += (names.empty() ? "" : ", ") + std::string(mode.name);
    }
    return names;
}

}  // namespace

int RunMode(const CommandArgs& arguments) {
    CommandArguments parsed;
    if (!ParseOrReport("mode", arguments, {.force = true}, 2, 2, parsed)) {
        return kExitUsage;
    }
    const std::string& modeName = parsed.positional[1];
    const std::optional<ControlRecord> record = ModeRecord(modeName);
    if (!record) {
        return UsageError("mode",
                          "unknown MODE '" + modeName + "' (one of " + ModeNameList() + ")");
    }
    // The usual close hands the device back to its DIP switches, which would undo the switch;
    // nothing was lit, so neither the final control record nor the blanking is sent.
    std::vector<std::unique_ptr<OpenedDevice>> opened;
    const int status =
        OpenNamedDevices({{parsed.positional[0]},
                          parsed.force,
                          close_options::kNoBlanking | close_options::kNoControlRecord},
                         opened);
    if (status != kExitOk) {
        return status;
    }
    const OpenedDevice& device = *opened[0];
    const int slotIndex = device.slot();
    if (slotIndex == kNoDevice || SendControl(slotIndex, *record) != kCommandOk) {
        std::fprintf(stderr, "vorixctl: device %s did not confirm the mode switch\n",
                     device.label().c_str());
        return kExitNoAnswer;
    }
    SleepMs(kSettleMs);
    std::printf("%s: switched to %s; the device reports state %s\n", device.label().c_str(),
                modeName.c_str(), StateName(Devices().slots[slotIndex].device.deviceState).c_str());
    return kExitOk;
}

}  // namespace vorix::ctl
