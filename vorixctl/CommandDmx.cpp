// vorixctl dmx: sets the DMX output values of a device.
#include <cstdio>
#include <memory>

#include "devicelink/CommandResults.h"
#include "devicelink/DmxOutput.h"
#include "vorixctl/Commands.h"
#include "vorixctl/ExitCodes.h"
#include "vorixctl/OpenedDevice.h"
#include "vorixctl/StopSignal.h"

namespace vorix::ctl {
namespace {

// The worker sends changed values within 20 ms; a second leaves room for a retry and makes
// sure the values went out before the device is closed.
constexpr uint32_t kHoldMs = 1000;

}  // namespace

int RunDmx(const CommandArgs& arguments) {
    CommandArguments parsed;
    if (!ParseOrReport("dmx", arguments, {.force = true}, 2, -1, parsed)) {
        return kExitUsage;
    }
    std::array<uint8_t, kDmxValueCount> values;
    std::string error;
    if (!BuildDmxValues({parsed.positional.begin() + 1, parsed.positional.end()}, values, error)) {
        return UsageError("dmx", error);
    }
    std::vector<std::unique_ptr<OpenedDevice>> opened;
    const int status = OpenNamedDevices({{parsed.positional[0]}, parsed.force, 0}, opened);
    if (status != kExitOk) {
        return status;
    }
    const OpenedDevice& device = *opened[0];
    if (SetDmxOutput(device.handle(), values.data(), values.size()) != kDmxChanged) {
        // The device link sends changes only and starts from all zeros, so an all-zero block
        // never leaves this process.
        std::fprintf(stderr,
                     "vorixctl: device %s: all values are 0, which the device link does not "
                     "send on a fresh connection; nothing was sent\n",
                     device.label().c_str());
        return kExitFailed;
    }
    SleepUnlessStopped(kHoldMs);
    const int slotIndex = device.slot();
    if (slotIndex == kNoDevice || Devices().slots[slotIndex].dmx.dmxOutputChanged.load() != 0) {
        std::fprintf(stderr, "vorixctl: device %s: the DMX values were not sent\n",
                     device.label().c_str());
        return kExitFailed;
    }
    std::printf("%s: %zu DMX channel(s) set\n", device.label().c_str(),
                parsed.positional.size() - 1);
    return kExitOk;
}

}  // namespace vorix::ctl
