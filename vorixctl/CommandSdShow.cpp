// vorixctl sd-show: converts a .VXS frame file into an SD frame show as "Convert" on the ILDA
// page does, with the points packed for the named device (its hardware decides the packed
// form). The device is opened only to learn that; nothing is sent to it.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "content/SdFrameShow.h"
#include "vorixctl/Commands.h"
#include "vorixctl/DeviceChoice.h"
#include "vorixctl/DeviceText.h"
#include "vorixctl/DiscoveredDevices.h"
#include "vorixctl/ExitCodes.h"
#include "vorixctl/OpenedDevice.h"

namespace vorix::ctl {
namespace {

// Takes "--device D" out of arguments; the rest go to the common parser.
bool TakeDevice(CommandArgs& arguments, std::string& device, std::string& error) {
    CommandArgs rest;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--device") {
            // A trailing --device without a value is an error, and arguments is then left as it
            // was.
            if (i + 1 >= arguments.size()) {
                error = "--device needs a device";
                return false;
            }
            // The next word is taken as the device whatever it looks like, even if it starts with
            // dashes. If the option is repeated, the last one counts.
            device = arguments[++i];
        } else if (argument.rfind("--device=", 0) == 0) {
            // Skips the 9 characters of "--device=", so --device=D1 gives D1. Nothing after the
            // equals sign gives an empty text, which RunSdShow treats as a missing device.
            device = argument.substr(9);
        } else {
            rest.push_back(argument);
        }
    }
    arguments = std::move(rest);
    return true;
}

}  // namespace

// Works on a copy of the arguments, because TakeDevice rewrites the list it is given. The command
// line is checked in full before the search for devices begins.
int RunSdShow(const CommandArgs& arguments) {
    CommandArgs rest = arguments;
    std::string deviceText;
    std::string error;
    if (!TakeDevice(rest, deviceText, error)) {
        return UsageError("sd-show", error);
    }
    CommandArguments parsed;
    if (!ParseOrReport("sd-show", rest, {.json = true, .force = true}, 2, 2, parsed)) {
        return kExitUsage;
    }
    if (deviceText.empty()) {
        return UsageError("sd-show", "--device is needed: the points are packed for it");
    }
    const std::vector<DiscoveredDevice> discovered = DiscoverDevices();
    const DeviceChoice choice = ChooseDevice(discovered, deviceText);
    // A negative index means that no device was chosen, with the reason in choice.error. It must
    // be ruled out before the cast below, which would turn it into a huge index.
    if (choice.index < 0) {
        std::fprintf(stderr, "vorixctl sd-show: %s\n", choice.error.c_str());
        return kExitUnknownDevice;
    }
    std::unique_ptr<OpenedDevice> opened;
    const int openStatus = OpenDiscoveredDevice(discovered[static_cast<size_t>(choice.index)],
                                                parsed.force, 0, opened);
    if (openStatus != kExitOk) {
        return openStatus;
    }
    const std::string& input = parsed.positional[0];
    const std::string& output = parsed.positional[1];
    // The packer works through the handle of the opened device, so opened has to stay alive until
    // the conversion has returned.
    content::DeviceSlotPointPacker packer(opened->handle());
    const content::SdShowConversion result = content::ConvertToSdShow(input, output, packer);
    // For any outcome but kConverted the message goes to stderr and stdout stays empty, so a
    // script finds either a complete result or none.
    if (result.outcome != content::SdShowOutcome::kConverted) {
        std::fprintf(stderr, "vorixctl sd-show: %s\n", result.message.c_str());
        return kExitFailed;
    }
    if (parsed.json) {
        std::printf(
            "{\"input\": \"%s\", \"output\": \"%s\", \"device\": \"%s\", \"records\": %u, "
            "\"point_rate\": %d, \"bytes\": %llu}\n",
            JsonEscaped(input).c_str(), JsonEscaped(output).c_str(),
            JsonEscaped(opened->label()).c_str(), result.records, result.pointRate,
            static_cast<unsigned long long>(result.bytes));
    } else {
        std::printf("%s: %u frame records at %d points per second, %llu bytes, for %s\n",
                    output.c_str(), result.records, result.pointRate,
                    static_cast<unsigned long long>(result.bytes), opened->label().c_str());
    }
    return kExitOk;
}

}  // namespace vorix::ctl
