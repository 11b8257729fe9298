#pragma once
// Opening the devices a command names, and closing them again on every way out.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "devicelink/DeviceTable.h"
#include "vorixctl/DiscoveredDevices.h"

namespace vorix::ctl {

// One device opened with OpenDevice; the destructor closes it with CloseDevice and the close
// options given here, so no return path can leave it open.
class OpenedDevice {
  public:
    OpenedDevice(DeviceHandle handle, uint32_t closeOptions, std::string label);
    ~OpenedDevice();
    OpenedDevice(const OpenedDevice&) = delete;
    OpenedDevice& operator=(const OpenedDevice&) = delete;

    DeviceHandle handle() const { return handle_; }
    // The slot while the handle is usable, else kNoDevice.
    int slot() const;
    // "position identity (name)" for messages.
    const std::string& label() const { return label_; }

  private:
    DeviceHandle handle_;
    uint32_t closeOptions_;
    std::string label_;
};

struct OpenRequest {
    std::vector<std::string> deviceTexts;  // DEVICE arguments
    bool force = false;                    // open busy devices too
    uint32_t closeOptions = 0;             // CloseDevice options for the end
};

// Discovers, resolves every DEVICE, refuses busy ones unless forced and opens them all.
// Returns an exit status: kExitOk with opened filled (in argument order), or the first
// failure after printing its reason to stderr (devices opened before it are closed again).
int OpenNamedDevices(const OpenRequest& request,
                     std::vector<std::unique_ptr<OpenedDevice>>& opened);

// Opens the one named device only to read what it reports: nothing is lit, so the close skips
// the blanking wait. kExitOk with opened and slotIndex set, or the status after printing why
// (also when the device went away as it opened).
int OpenDeviceToRead(const std::string& deviceText, bool force,
                     std::unique_ptr<OpenedDevice>& opened, int& slotIndex);

// Opens one discovered device (busy check included) with the same messages and statuses.
int OpenDiscoveredDevice(const DiscoveredDevice& device, bool force, uint32_t closeOptions,
                         std::unique_ptr<OpenedDevice>& opened);

}  // namespace vorix::ctl
