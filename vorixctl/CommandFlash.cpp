// vorixctl flash: the firmware update of the window's "Flash .lff", for scripts.
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "devicelink/DeviceClose.h"
#include "devicelink/DeviceSlot.h"
#include "devicelink/DeviceTable.h"
#include "maintenance/FirmwareFlash.h"
#include "maintenance/LoadedFirmware.h"
#include "vorixctl/Commands.h"
#include "vorixctl/ConsoleFlashPorts.h"
#include "vorixctl/ExitCodes.h"
#include "vorixctl/OpenedDevice.h"

namespace vorix::ctl {
namespace {

// Runs one firmware update from start to end: the image file is loaded and checked first, then the
// one named device is opened, its boot loader date and hardware kind are matched against the
// image, and only then does programming start. Refuse serves the checks made before the flash
// call; it prints the reason on stderr and hands back kExitRefused for RunFlash to return. The
// outcome of the flash call itself is reported on stdout, as text or as JSON.
int Refuse(const std::string& reason) {
    std::fprintf(stderr, "vorixctl flash: %s\n", reason.c_str());
    return kExitRefused;
}

}  // namespace

int RunFlash(const CommandArgs& arguments) {
    CommandArguments parsed;
    if (!ParseOrReport("flash", arguments, {.json = true, .force = true}, 2, 2, parsed)) {
        return kExitUsage;
    }
    // The file first: a file that does not load sends nothing.
    maintenance::LoadedFirmware& firmware = maintenance::ProgramFirmware();
    const maintenance::FirmwareLoad load = firmware.Load(parsed.positional[1]);
    // A length of 0 marks a failed load. WrongFormat gets a fixed text here; for other failures
    // the text is built from the load result.
    if (load.length == 0) {
        std::string reason = load.failure == maintenance::LoadFailure::WrongFormat
                                 ? "Wrong file format!"
                                 : maintenance::WrongFileText(load);
        return Refuse(reason);
    }
    std::vector<std::unique_ptr<OpenedDevice>> opened;
    // The close option is fixed at opening, so the refusals below leave with kNoBlanking just as a
    // finished update does.
    const int status = OpenNamedDevices(
        {{parsed.positional[0]}, parsed.force, close_options::kNoBlanking}, opened);
    if (status != kExitOk) {
        return status;
    }
    const DeviceHandle handle = opened[0]->handle();
    const DeviceSlot* slot = SlotOf(handle);
    // A successful open does not promise that the slot is still there, and the lines below read
    // through this pointer.
    if (slot == nullptr) {
        std::fprintf(stderr, "vorixctl: device %s went away\n", opened[0]->label().c_str());
        return kExitNoAnswer;
    }
    const uint32_t bootLoader = slot->device.info.bootLoaderDate;
    const uint32_t number = maintenance::FirmwareNumber(load.image);
    if (!maintenance::FirmwareSuitsBootLoader(number, bootLoader)) {
        return Refuse(maintenance::UnsuitableFirmwareText(number, bootLoader));
    }
    if (slot->device.hardwareKind != 2) {
        return Refuse(maintenance::kUnsupportedKindText);
    }

    ConsoleFlashPorts ports;
    maintenance::SystemFlashRunClock clock;
    maintenance::DeviceStatePoll poll;
    // ports fills two places in the context, and its byte count is read again after the call for
    // the report.
    maintenance::FlashRunContext context{ports, clock, poll, ports, firmware.mask, 1};
    const auto start = std::chrono::steady_clock::now();
    const int result =
        maintenance::Vorix_Flash_Firmware(context, handle, load.image, 0, nullptr,
                                          maintenance::kFlashedImageLength, load.loadAddress);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Avoids a division by zero when no time was measured. For example, 300000 bytes in 4 s give
    // 75000 bytes/s.
    const double rate = seconds > 0 ? static_cast<double>(ports.programmed()) / seconds : 0;
    if (parsed.json) {
        std::printf(
            "{\"result\": %d, \"seconds\": %.3f, \"bytes_programmed\": %llu, "
            "\"bytes_per_second\": %.0f}\n",
            result, seconds, static_cast<unsigned long long>(ports.programmed()), rate);
    } else {
        std::printf("result %d, %.3f s, %llu bytes programmed, %.0f bytes/s\n", result, seconds,
                    static_cast<unsigned long long>(ports.programmed()), rate);
    }
    // The figures are printed for a failed run too; only kFlashDone becomes kExitOk.
    return result == maintenance::kFlashDone ? kExitOk : kExitFailed;
}

}  // namespace vorix::ctl
