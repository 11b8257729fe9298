/*
 * Resolves device arguments against one discovery run, opens the chosen devices and ties each open
 * handle to an object that closes it. Control runs from the argument texts to indices into the
 * discovered list, then through the single-device open, which checks for busy, opens and checks
 * the start-up result. Failures are printed to stderr where they are detected and travel up as
 * exit statuses, so callers only pass the status on.
 */
#include "vorixctl/OpenedDevice.h"

#include <cstdio>

#include "devicelink/DeviceClose.h"
#include "devicelink/DeviceOpen.h"
#include "platform/NetInterfaces.h"
#include "vorixctl/DeviceChoice.h"
#include "vorixctl/DeviceText.h"
#include "vorixctl/ExitCodes.h"

namespace vorix::ctl {
namespace {

std::string LabelOf(const DiscoveredDevice& device) {
    std::string label = std::to_string(device.position) + " " + device.identity;
    if (!device.name.empty()) {
        label += " (" + device.name + ")";
    }
    return label;
}

}  // namespace

OpenedDevice::OpenedDevice(DeviceHandle handle, uint32_t closeOptions, std::string label)
    : handle_(handle), closeOptions_(closeOptions), label_(std::move(label)) {}

OpenedDevice::~OpenedDevice() {
    // A destructor has no status to return, so a failed close is only reported and the exit status
    // stays as it was.
    if (CloseDevice(handle_, closeOptions_) != 0) {
        std::fprintf(stderr, "vorixctl: closing device %s failed\n", label_.c_str());
    }
}

int OpenedDevice::slot() const {
    return SlotOfDevice(handle_);
}

int OpenDiscoveredDevice(const DiscoveredDevice& device, bool force, uint32_t closeOptions,
                         std::unique_ptr<OpenedDevice>& opened) {
    const std::string label = LabelOf(device);
    if (device.busy && !force) {
        std::fprintf(stderr,
                     "vorixctl: device %s is busy: another controller holds it (--force opens "
                     "it anyway)\n",
                     label.c_str());
        return kExitBusy;
    }
    const uint32_t options = force ? open_options::kEvenWhenBusy : 0;
    const DeviceHandle handle = OpenDevice(device.record, 0, options);
    if (handle == 0) {
        std::fprintf(stderr,
                     "vorixctl: device %s did not answer or could not be opened (address %s, "
                     "state %s)\n",
                     label.c_str(), FormatIpv4(device.record.address).c_str(),
                     StateName(device.state).c_str());
        return kExitNoAnswer;
    }
    // Ownership is taken before the start-up check, so that the early return below also closes the
    // handle. The caller's pointer is set only on success.
    auto openedHere = std::make_unique<OpenedDevice>(handle, closeOptions, label);
    if (StartUpOf(handle) == StartUp::kNotConfirmed) {
        // Open but unusable: say so instead of failing later on every command. The device is
        // closed again when `openedHere` goes.
        std::fprintf(stderr, "vorixctl: device %s did not confirm network mode\n", label.c_str());
        return kExitNotConfirmed;
    }
    opened = std::move(openedHere);
    return kExitOk;
}

int OpenNamedDevices(const OpenRequest& request,
                     std::vector<std::unique_ptr<OpenedDevice>>& opened) {
    const std::vector<DiscoveredDevice> devices = DiscoverDevices();
    std::vector<int> chosen;
    for (const std::string& text : request.deviceTexts) {
        const DeviceChoice choice = ChooseDevice(devices, text);
        if (choice.index < 0) {
            std::fprintf(stderr, "vorixctl: unknown device '%s': %s\n", text.c_str(),
                         choice.error.c_str());
            return kExitUnknownDevice;
        }
        // Compares resolved indices, not texts, because two different spellings can select the
        // same device.
        for (int earlier : chosen) {
            if (earlier == choice.index) {
                std::fprintf(stderr, "vorixctl: device '%s' is named twice\n", text.c_str());
                return kExitUsage;
            }
        }
        chosen.push_back(choice.index);
    }
    // Opening starts only after every argument has resolved: with a good first name and a mistyped
    // second one, nothing is opened. The indices refer to the list discovered above, which must
    // stay unchanged until this loop ends.
    for (int index : chosen) {
        std::unique_ptr<OpenedDevice> device;
        const int status =
            OpenDiscoveredDevice(devices[index], request.force, request.closeOptions, device);
        if (status != kExitOk) {
            // Destroying the entries closes the devices opened so far. It empties the caller's
            // whole vector, including anything that was in it before the call.
            opened.clear();
            return status;
        }
        opened.push_back(std::move(device));
    }
    return kExitOk;
}

int OpenDeviceToRead(const std::string& deviceText, bool force,
                     std::unique_ptr<OpenedDevice>& opened, int& slotIndex) {
    std::vector<std::unique_ptr<OpenedDevice>> all;
    const int status = OpenNamedDevices({{deviceText}, force, close_options::kNoBlanking}, all);
    if (status != kExitOk) {
        return status;
    }
    // One text was passed in, so success means exactly one entry.
    opened = std::move(all[0]);
    slotIndex = opened->slot();
    // On this path the caller's pointer is already set, so the device stays open until the caller
    // releases it.
    if (slotIndex == kNoDevice) {
        std::fprintf(stderr, "vorixctl: device %s went away\n", opened->label().c_str());
        return kExitNoAnswer;
    }
    return kExitOk;
}

}  // namespace vorix::ctl
