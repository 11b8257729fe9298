/*
 * Writes either a firmware image or a DataSet into a device's flash and reports progress to the
 * view. A run reads both stored configuration sectors, plans the pages, brings the device into its
 * boot loader, unlocks the flash, then erases and programs page by page and restarts the
 * application. FlashRun holds the progress text and the output mode to restore, so once it exists
 * each exit goes through its Finish. The plan is made before the device is restarted, and nothing
 * is erased until the boot loader is confirmed.
 */
#include "maintenance/FirmwareFlash.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "devicelink/ByteOrder.h"
#include "devicelink/Commands.h"
#include "devicelink/DeviceSlot.h"
#include "devicelink/FirmwareConstants.h"
#include "devicelink/FrameOutput.h"
#include "devicelink/Transport.h"
#include "maintenance/DataSetFixes.h"
#include "maintenance/FlashPlan.h"

namespace vorix::maintenance {
namespace {

constexpr uint32_t kBlankWaitMs = 2000;
constexpr uint32_t kSettleMs = 500;
constexpr int kSectorReadRepeats = 3;
constexpr int kEraseAttempts = 3;
constexpr uint32_t kEraseOptions = 1;
constexpr int kUnlockRetries = 3;
// ProgramFlash is called on slices of a page so that the progress moves while a 128 KiB
// sector is programmed; it works in 1,024-byte chunks whatever the slice.
constexpr size_t kProgressSlice = 16384;
constexpr uint32_t kNewerFamily[] = {2015052200u, 2016081100u, 2018100100u};

std::string PageText(const char* format, int n, int page) {
    char text[96];
    std::snprintf(text, sizeof text, format, n, page);
    return text;
}

// One run's progress text, output mode and waits.
class FlashRun {
  public:
    // Remembers the output mode at construction, so the object has to be created before
    // QuietOutput changes it.
    FlashRun(FlashRunContext& context, DeviceSlot& slot, int slotIndex)
        : context_(context),
          slot_(slot),
          slotIndex_(slotIndex),
          savedOutputMode_(slot.connection.outputMode.load()) {}

    void Show() { context_.view.ShowProgress(text_); }
    void Append(const std::string& line) {
        text_ += line;
        Show();
    }
    void Start(const std::string& line) {
        text_ = line;
        Show();
    }

    // While the device restarts or runs its boot loader the worker sends nothing on its own,
    // and the reconnect watchdog leaves devices with nothing to send alone.
    void QuietOutput() { slot_.connection.outputMode.store(kOutputRequestsOnly); }

    // Polls the state the device reports until it is kind; false after kStatePolls polls or
    // kStatePollLimitMs, whichever comes first.
    bool WaitForKind(uint32_t kind) {
        const uint64_t start = context_.clock.NowMs();
        for (int poll = 0; poll < kStatePolls; ++poll) {
            // Sleeps before the first poll too, giving the device time to act on the restart. The
            // time limit is tested after the poll, so a late success still counts.
            context_.clock.SleepMs(kStatePollIntervalMs);
            if (context_.poll.FirmwareKindNow(slotIndex_) == kind) {
                return true;
            }
            if (context_.clock.NowMs() - start >= kStatePollLimitMs) {
                break;
            }
        }
        return false;
    }

    // Restores the output mode on success and failure alike and passes the result through, so
    // callers can return it directly.
    int Finish(int result) {
        slot_.connection.outputMode.store(savedOutputMode_);
        Show();
        context_.clock.SleepMs(kSettleMs);
        return result;
    }

    // Programs one planned page slice by slice; the ProgramFlash result of the first slice
    // that failed.
    int ProgramPage(const PlannedPage& page, uint64_t& programmed, uint64_t planned) {
        // A 128 KiB page takes 8 slices; one of 20,000 bytes takes 16,384 and then 3,616. The
        // programmed count runs on across pages, which keeps the progress relative to the whole
        // plan.
        for (size_t offset = 0; offset < page.size; offset += kProgressSlice) {
            const size_t slice = std::min(kProgressSlice, page.size - offset);
            const int result = ProgramFlash(slotIndex_, page.source + offset, slice,
                                            page.address + static_cast<uint32_t>(offset));
            if (result != kCommandOk) {
                return result;
            }
            programmed += slice;
            context_.view.ShowBytes(programmed, planned);
        }
        return kCommandOk;
    }

  private:
    FlashRunContext& context_;
    DeviceSlot& slot_;
    int slotIndex_;
    uint8_t savedOutputMode_;
    std::string text_;
};

// The message and run result of a failed ProgramFlash: a count of differing bytes reads as a
// failed verify.
int ProgramFailure(FlashRun& run, int programResult, int n, int page) {
    if (programResult == kProgramNoReply || programResult == kProgramWrongLength) {
        run.Append(
            PageText("Failed to write page %i(%i). Firmware update cancelled.\r\n", n, page));
        return programResult;
    }
    run.Append(PageText("Failed to verify page %i(%i). Firmware update cancelled.\r\n", n, page));
    return kFlashVerifyFailed;
}

}  // namespace

// Compares two yes/no answers, so both have to be yes or both no. Boot loader 2016081100 is in the
// list: firmware ending in 02 suits it, firmware ending in 01 does not. For a boot loader outside
// the list it is the other way round.
bool FirmwareSuitsBootLoader(uint32_t firmwareNumber, uint32_t bootLoader) {
    bool newer = false;
    for (uint32_t family : kNewerFamily) {
        newer = newer || bootLoader == family;
    }
    return newer == (firmwareNumber % 100 == 2);
}

std::string UnsuitableFirmwareText(uint32_t firmwareNumber, uint32_t bootLoader) {
    char text[96];
    std::snprintf(text, sizeof text, "Firmware %d is not suitable for device with bootloader %d !",
                  static_cast<int>(firmwareNumber), static_cast<int>(bootLoader));
    return text;
}

// A null dataSet means a firmware update from image; otherwise only the record is stored, and
// image, length and loadAddress are not used. Image must be writable, because the device's own
// record is copied into it. A given dataSet is changed as well, by counting and sealing.
int Vorix_Flash_Firmware(FlashRunContext& context, DeviceHandle dev, uint8_t* image,
                         uint32_t options, uint8_t* dataSet, uint32_t length,
                         uint32_t loadAddress) {
    context.view.UncheckDmxActive();
    if (loadAddress == 0) {
        loadAddress = kDefaultLoadAddress;
    }
    const int slotIndex = SlotOfDevice(dev);
    DeviceSlot* slot = SlotOf(dev);
    if (slotIndex == kNoDevice || slot == nullptr) {
        return kFlashNoSlot;
    }
    // First-generation pages are 2 KiB: the plan would erase other pages than it writes.
    const uint8_t hardwareKind = slot->device.hardwareKind;
    if (hardwareKind != 2) {
        context.view.ShowMessage(kUnsupportedKindText, "Error", BoxIcon::Error);
        return kFlashUnsupportedKind;
    }
    // Taken before the restart and used again below for the carried record. One valid copy is
    // enough to go on.
    const uint16_t status = slot->settings.dataSetStatus;
    if ((status & (kConfigCopyAValid | kConfigCopyBValid)) == 0) {
        context.view.ShowMessage("Cannot program empty device.", "Error", BoxIcon::Error);
        return kFlashEmptyDevice;
    }
    FlashRun run(context, *slot, slotIndex);
    run.Start("Please wait.... do not disconnect power supply!\r\n");
    BlankOutput(dev);
    WaitFrameDone(dev, kBlankWaitMs, nullptr, nullptr);

    // Whole sectors are read because an erase takes everything in them, while the record fills
    // only the start of sector A and the end of sector B. The rest has to be programmed back
    // unchanged.
    std::vector<uint8_t> sectorA(kSectorBytes);
    std::vector<uint8_t> sectorB(kSectorBytes);
    const bool readA = ReadMemoryTwice(slotIndex, kCopyASectorAddress, sectorA.data(), kSectorBytes,
                                       kSectorReadRepeats) == kCommandOk;
    const bool readB = ReadMemoryTwice(slotIndex, kCopyBSectorAddress, sectorB.data(), kSectorBytes,
                                       kSectorReadRepeats) == kCommandOk;
    uint8_t* copyA = sectorA.data();
    uint8_t* copyB = sectorB.data() + kSectorBytes - kConfigBlockSize;
    const bool validA = readA && CheckConfigBlock(copyA) == kConfigValid;
    const bool validB = readB && CheckConfigBlock(copyB) == kConfigValid;
    // The write counts have to be compared here, since further down both buffers receive the same
    // record.
    const bool copyANewer = CopyAIsNewer(validA, validB, GetU32(copyA + kWriteCountOffset),
                                         GetU32(copyB + kWriteCountOffset));

    FlashPlan plan;
    if (dataSet != nullptr) {
        // An unread sector must never be programmed back over the animation area.
        if (!readA || !readB) {
            run.Append("Failed to read the stored configuration. Nothing was written.\r\n");
            return run.Finish(kFlashReadFailed);
        }
        // Compared before counting and sealing, which would make any record differ. If just one
        // copy differs, both are written again.
        if (std::memcmp(copyA, dataSet, kConfigBlockSize) == 0 &&
            std::memcmp(copyB, dataSet, kConfigBlockSize) == 0) {
            run.Append("Dataset unchanged, no need to flash!\r\n");
            return run.Finish(kFlashDone);
        }
        if ((options & kFlashCountWrite) != 0) {
            CountStoreData(dataSet, validA, validB, static_cast<uint32_t>(UnixTimeNow()));
        }
        // Sealing comes after the last change to the record, so that the seal matches the counters
        // and time just set.
        SealConfigBlock(dataSet);
        std::memcpy(copyA, dataSet, kConfigBlockSize);
        std::memcpy(copyB, dataSet, kConfigBlockSize);
        plan = PlanDataSet(hardwareKind, sectorA.data(), sectorB.data());
    } else {
        plan = PlanImage(hardwareKind, image, loadAddress, length);
    }
    // The loop below follows this order. With the older copy first, a run that breaks off before
    // the second one still leaves the newer copy in flash.
    OlderCopyFirst(plan, copyANewer);

    if (slot->device.info.firmwareKind.load() != kFirmwareBootLoader) {
        run.Append("Switching to reprogramming mode.\r\n");
        run.QuietOutput();
        const int restart = RestartInto(slotIndex, firmware::kRestartBootLoaderGuard);
        if (restart != kCommandOk) {
            return run.Finish(restart);
        }
        if (!run.WaitForKind(kFirmwareBootLoader)) {
            return run.Finish(kFlashStateTimeout);
        }
    }
    if (slot->device.info.firmwareKind.load() != kFirmwareBootLoader) {
        run.Append("Reprogramming mode could not be activated.\r\n");
        return run.Finish(kFlashStateTimeout);
    }
    // Needed here as well for a device that was already in its boot loader and skipped the branch
    // above.
    run.QuietOutput();
    context.clock.SleepMs(kSettleMs);
    run.Append("Reprogramming mode active.\r\n");
    const int unlock = FlashUnlock(slotIndex, kUnlockRetries);
    if (unlock != kCommandOk) {
        return run.Finish(unlock);
    }

    // An image would otherwise replace the device's settings, so its current record is carried
    // over. The work is done on a local copy, which leaves the slot's record as it was, and it
    // must reach the image before the loop programs it.
    if (dataSet == nullptr) {
        uint8_t carried[kConfigBlockSize];
        std::memcpy(carried, slot->settings.dataSet, kConfigBlockSize);
        // All three bits are required: two valid copies that differ still add an RW error.
        const uint16_t validAndEqual = kConfigCopyAValid | kConfigCopyBValid | kConfigCopiesEqual;
        CarryIntoFirmware(carried, (status & validAndEqual) == validAndEqual, context.mask,
                          static_cast<uint32_t>(UnixTimeNow()));
        SealConfigBlock(carried);
        std::memcpy(image + kImageCopyAOffset, carried, kConfigBlockSize);
        std::memcpy(image + kImageCopyBOffset, image + kImageCopyAOffset, kConfigBlockSize);
    }

    uint64_t programmed = 0;
    context.view.ShowBytes(0, plan.bytesToProgram);
    int n = 0;
    // The number n counts programmed pages, while page is the index in the plan. With order 2, 0,
    // 1 and page 0 skipped, messages name 1(2) and then 2(1).
    for (int page : plan.order) {
        const PlannedPage& planned = plan.pages[page];
        if (!planned.program) {
            continue;
        }
        ++n;
        const int erased = ErasePage(slotIndex, planned.eraseCode, kEraseAttempts, kEraseOptions);
        if (erased != 0) {
            run.Append(
                PageText("Failed to erase page %i(%i). Firmware update cancelled.\r\n", n, page));
            return run.Finish(erased);
        }
        const int written = run.ProgramPage(planned, programmed, plan.bytesToProgram);
        // A failed page ends the run at once; no restart is sent, so the device is not started on
        // a partly written application.
        if (written != kCommandOk) {
            return run.Finish(ProgramFailure(run, written, n, page));
        }
    }

    run.Append("Flash update successfully completed. Please wait...\r\n");
    // The pages are already written by now, so a failure here does not fail the run. The restart
    // is still sent, but its outcome is not awaited.
    if (SetReadProtection(slotIndex, context.readProtectionLevel) != kCommandOk) {
        RestartInto(slotIndex, firmware::kRestartApplicationGuard);
    } else {
        // The wait starts only if the restart command succeeded. Missing the application state
        // merely omits the success line.
        if (RestartInto(slotIndex, firmware::kRestartApplicationGuard) == kCommandOk &&
            run.WaitForKind(kFirmwareApplication)) {
            run.Append("Successfully switched to operating mode.\r\n");
        }
        run.Append("\r\nPlease restart ILDA interface and this test program.\r\n");
    }
    run.Show();
    context.view.ShowMessage(
        "IMPORTANT! Please disconnect ILDA interface from power supply and "
        "restart.",
        "Firmware update finished.", BoxIcon::Information);
    context.end.EndProgram();
    // Finish comes last, so the output stays quiet while the closing message is shown.
    return run.Finish(kFlashDone);
}

}  // namespace vorix::maintenance
