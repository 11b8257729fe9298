/*
 * Replaces the animation data in flash by rebuilding the three sectors around it in memory and
 * programming them whole. Erasing clears entire sectors, and the two configuration copies sit in
 * the first and last of them, so both are read from the device before anything is erased. The
 * device is put into network state with its output blanked beforehand, and the saved output mode
 * comes back whether the write succeeded or not. A step value follows the work along, so that a
 * caller can name the operation that failed.
 */
#include "maintenance/AnimationArea.h"

#include <cstring>
#include <memory>
#include <new>

#include "devicelink/ByteOrder.h"
#include "devicelink/Commands.h"
#include "devicelink/ControlRecord.h"
#include "devicelink/DeviceSlot.h"
#include "devicelink/DeviceState.h"
#include "devicelink/FrameOutput.h"
#include "devicelink/Transport.h"
#include "maintenance/DataSetFixes.h"
#include "maintenance/FirmwareFlash.h"
#include "maintenance/FlashPlan.h"

namespace vorix::maintenance {
namespace {

constexpr int kSectors = 3;  // 5, 6 and 7
constexpr size_t kWorkSize = kSectors * kSectorBytes;
// Copy B's offset from copy A: the animation area starts at 0x800 and holds 389,120 bytes
// (0x5F000), which ends at 0x5F800.
constexpr size_t kCopyBInWork = 0x5F800;
constexpr uint32_t kBlankWaitMs = 2000;
constexpr uint32_t kSettleMs = 100;
constexpr int kCopyReadRepeats = 3;
constexpr uint16_t kFollowDipSwitches = 0xFFFF;

// Sectors 5, 6, 7 in turn; 7, 6, 5 when copy A (in sector 5) is the newer one, so that the
// older copy is always overwritten first and a power cut leaves the newer one.
int WriteSectors(int slotIndex, const uint8_t* work, bool copyANewer,
                 const AnimationAreaProgress& progress, AnimationAreaStep& step) {
    step = AnimationAreaStep::kFlashUnlock;
    int result = FlashUnlock(slotIndex, 3);
    if (result != kCommandOk) {
        return result;
    }
    for (int done = 0; done < kSectors && result == kCommandOk; ++done) {
        // With copy A newer, k runs 2, 1, 0, so copy B's sector is rewritten first and copy A's
        // last; otherwise it runs 0, 1, 2.
        const int k = copyANewer ? kSectors - 1 - done : done;
        step = AnimationAreaStep::kErasePage;
        result = ErasePage(slotIndex, static_cast<uint32_t>(kCopyAPage + k), 3, 1);
        if (result == kCommandOk) {
            step = AnimationAreaStep::kProgramFlash;
            result = ProgramFlash(slotIndex, work + k * kSectorBytes, kSectorBytes,
                                  kCopyASectorAddress + static_cast<uint32_t>(k * kSectorBytes));
        }
        // An empty std::function throws when called, hence the test. Progress counts only sectors
        // that were both erased and programmed.
        if (result == kCommandOk && progress) {
            progress(static_cast<uint64_t>(done + 1) * kSectorBytes, kWorkSize);
        }
    }
    // Locking is attempted after a failed erase or program too. The earlier failure is still the
    // one returned, with step left on it; the lock's own result counts only when all sectors were
    // written.
    const int locked = FlashLock(slotIndex, 3);
    if (result != kCommandOk) {
        return result;
    }
    step = locked == kCommandOk ? AnimationAreaStep::kNone : AnimationAreaStep::kFlashLock;
    return locked;
}

}  // namespace

const char* AnimationAreaStepName(AnimationAreaStep step) {
    switch (step) {
        case AnimationAreaStep::kNone:
            return "";
        case AnimationAreaStep::kReadCopies:
            return "ReadMemoryTwice";
        case AnimationAreaStep::kFlashUnlock:
            return "FlashUnlock";
        case AnimationAreaStep::kErasePage:
            return "ErasePage";
        case AnimationAreaStep::kProgramFlash:
            return "ProgramFlash";
        case AnimationAreaStep::kFlashLock:
            return "FlashLock";
    }
    // Reached only by a value outside the enumerators; the switch has no default.
    return "";
}

int WriteAnimationArea(FlashRunClock& clock, DeviceHandle dev, const uint8_t* data, size_t length) {
    return WriteAnimationArea(clock, dev, data, length, {}, nullptr);
}

int WriteAnimationArea(FlashRunClock& clock, DeviceHandle dev, const uint8_t* data, size_t length,
                       const AnimationAreaProgress& progress, AnimationAreaStep* failedStep) {
    // Stands in when the caller passes no failedStep, so the code below can set step without
    // testing for null.
    AnimationAreaStep ignoredStep = AnimationAreaStep::kNone;
    AnimationAreaStep& step = failedStep != nullptr ? *failedStep : ignoredStep;
    step = AnimationAreaStep::kNone;
    const int slotIndex = SlotOfDevice(dev);
    DeviceSlot* slot = SlotOf(dev);
    // Returning here or at the checks below leaves step at kNone, which tells the caller that no
    // device operation was begun.
    if (slotIndex == kNoDevice || slot == nullptr) {
        return kCommandFailed;
    }
    // First-generation pages are 2 KiB: erasing "sector" 5 would not clear 128 KiB.
    if (slot->device.hardwareKind != 2) {
        return kFlashUnsupportedKind;
    }
    if (length > kAnimationAreaSize) {
        return kAnimationTooLong;  // it would run over copy B
    }
    std::unique_ptr<uint8_t[]> work(new (std::nothrow) uint8_t[kWorkSize]);
    if (!work) {
        return kAnimationNoMemory;
    }
    // Remembered because only a device that was switched here is sent back to its DIP switches at
    // the end; one already in network state stays there.
    const bool switched = slot->device.deviceState.load() != kStateNetwork;
    if (switched) {
        ControlRecord record;
        record.targetState = kStateNetwork;
        SendControl(slotIndex, record);
    }
    BlankOutput(dev);
    WaitFrameDone(dev, kBlankWaitMs, nullptr, nullptr);
    const uint8_t savedOutputMode = slot->connection.outputMode.load();
    // From here on, every path has to reach the restore at the end, so failures are carried in
    // result instead of returning early.
    slot->connection.outputMode.store(kOutputRequestsOnly);
    clock.SleepMs(kSettleMs);

    // The copies go back as the device holds them, never the in-memory record (which may be
    // edited and unsealed).
    std::memset(work.get(), 0xFF, kWorkSize);
    // Set beforehand for the case that either read fails: the block below is then skipped, no
    // sector is touched, and the device state is still restored.
    int result = kFlashReadFailed;
    step = AnimationAreaStep::kReadCopies;
    if (ReadMemoryTwice(slotIndex, kConfigCopyAAddress, work.get(), kConfigBlockSize,
                        kCopyReadRepeats) == kCommandOk &&
        ReadMemoryTwice(slotIndex, kConfigCopyBAddress, work.get() + kCopyBInWork, kConfigBlockSize,
                        kCopyReadRepeats) == kCommandOk) {
        // A length of 0 may come with a null data pointer, which memcpy must not be given. The
        // sectors are still rewritten, leaving the animation area all 0xFF.
        if (length > 0) {
            std::memcpy(work.get() + kConfigBlockSize, data, length);
        }
        uint8_t* copyA = work.get();
        uint8_t* copyB = work.get() + kCopyBInWork;
        const bool validA = CheckConfigBlock(copyA) == kConfigValid;
        const bool validB = CheckConfigBlock(copyB) == kConfigValid;
        // This one decision sets both which copy is duplicated and the sector order, and the two
        // must agree: the copy overwritten last has to be the one whose record already stands in
        // the other sector.
        const bool copyANewer = CopyAIsNewer(validA, validB, GetU32(copyA + kWriteCountOffset),
                                             GetU32(copyB + kWriteCountOffset));
        // Copies that differ both become the newer one as read: a cut while the newer copy's
        // sector is rewritten then leaves the same record in the other.
        if (copyANewer && validA) {
            std::memcpy(copyB, copyA, kConfigBlockSize);
        } else if (!copyANewer && validB) {
            std::memcpy(copyA, copyB, kConfigBlockSize);
        }
        result = WriteSectors(slotIndex, work.get(), copyANewer, progress, step);
    }

    slot->connection.outputMode.store(savedOutputMode);
    if (switched) {
        ControlRecord record;
        record.targetState = kFollowDipSwitches;
        SendControl(slotIndex, record);
    }
    return result;
}

}  // namespace vorix::maintenance
