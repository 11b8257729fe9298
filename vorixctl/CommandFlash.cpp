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
#include "vorixctl/ExitCodes.h"
#include "vorixctl/OpenedDevice.h"

namespace vorix::ctl {
namespace {

// Progress lines to stderr as the run adds them, boxes as "caption: text"; the program ends
// by itself once the run returns.
class ConsoleFlashPorts final : public maintenance::FlashRunView, public maintenance::ProgramEnd {
  public:
    void ShowProgress(const std::string& text) override {
        if (text.size() >= printed_ && text.compare(0, printed_, shown_) == 0) {
            std::fputs(text.c_str() + printed_, stderr);
        } else {
            std::fputs(text.c_str(), stderr);
        }
        shown_ = text;
        printed_ = text.size();
    }
    void ShowBytes(uint64_t programmed, uint64_t planned) override {
        programmed_ = programmed;
        const uint64_t percent = planned == 0 ? 100 : programmed * 100 / planned;
        if (percent / 10 != lastTenth_) {
            lastTenth_ = percent / 10;
            std::fprintf(stderr, "programmed %llu of %llu bytes\n",
                         static_cast<unsigned long long>(programmed),
                         static_cast<unsigned long long>(planned));
        }
    }
    void ShowMessage(const std::string& text, const std::string& caption,
                     maintenance::BoxIcon) override {
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    }
    void UncheckDmxActive() override {}
    void EndProgram() override {}

    uint64_t programmed() const { return programmed_; }

  private:
    std::string shown_;
    size_t printed_ = 0;
    uint64_t programmed_ = 0;
    uint64_t lastTenth_ = 99;
};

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
    if (load.length == 0) {
        std::string reason = load.failure == maintenance::LoadFailure::WrongFormat
                                 ? "Wrong file format!"
                                 : maintenance::WrongFileText(load);
        return Refuse(reason);
    }
    std::vector<std::unique_ptr<OpenedDevice>> opened;
    const int status = OpenNamedDevices(
        {{parsed.positional[0]}, parsed.force, close_options::kNoBlanking}, opened);
    if (status != kExitOk) {
        return status;
    }
    const DeviceHandle handle = opened[0]->handle();
    const DeviceSlot* slot = SlotOf(handle);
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
    maintenance::FlashRunContext context{ports, clock, poll, ports, firmware.mask, 1};
    const auto start = std::chrono::steady_clock::now();
    const int result =
        maintenance::Vorix_Flash_Firmware(context, handle, load.image, 0, nullptr,
                                          maintenance::kFlashedImageLength, load.loadAddress);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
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
    return result == maintenance::kFlashDone ? kExitOk : kExitFailed;
}

}  // namespace vorix::ctl
