/*
 * Reads both flash copies of a slot's configuration under one command session, lets
 * ChooseConfigCopy judge them, and hands the chosen bytes to the caller. The status and flash
 * address stay in the slot's settings for later use.
 */
#include "devicelink/ConfigBlockCommand.h"

#include <cstring>

#include "devicelink/CommandResults.h"
#include "devicelink/CommandSession.h"
#include "devicelink/ConfigBlock.h"
#include "devicelink/DeviceTable.h"
#include "devicelink/HeldCommands.h"

namespace vorix {
namespace {

constexpr int kConfigReadRepeats = 3;
constexpr size_t kHardwareAddressLength = 6;

// The two copies as read from flash, one pair per slot.
uint8_t copiesA[kSlotCount][kConfigBlockSize];
// Shared static storage: a slot's pair may only be touched while its command session is held.
uint8_t copiesB[kSlotCount][kConfigBlockSize];

void ReadCopy(int slotIndex, uint32_t address, uint8_t* copy) {
    if (held::ReadMemoryTwice(slotIndex, address, copy, kConfigBlockSize, kConfigReadRepeats) !=
        kCommandOk) {
        // Overwrites whatever an earlier read left, so stale bytes cannot pass the check. If both
        // reads fail, the copies compare equal but invalid, and the caller gets 2,048 bytes of
        // 0xFF with result 0.
        std::memset(copy, 0xFF, kConfigBlockSize);
    }
}

}  // namespace

int ReadConfigBlock(int slotIndex, uint8_t* destination2048) {
    if (!IsSlotIndex(slotIndex)) {
        return kCommandNoSlot;
    }
    CommandSession session(slotIndex);
    DeviceSlot& slot = session.slot();
    slot.settings.dataSetStatus = 0;
    uint8_t* copyA = copiesA[slotIndex];
    uint8_t* copyB = copiesB[slotIndex];
    ReadCopy(slotIndex, kConfigCopyAAddress, copyA);
    ReadCopy(slotIndex, kConfigCopyBAddress, copyB);

    const uint16_t status = ChooseConfigCopy(copyA, copyB);
    const uint8_t* chosen = ChosenConfigCopy(status, copyA, copyB);
    // The pointer alone cannot tell this, because ChosenConfigCopy also returns copy A when
    // neither is usable.
    const bool used = (status & (kConfigUseCopyA | kConfigUseCopyB)) != 0;
    slot.settings.dataSetStatus = status;
    slot.settings.dataSetAddress = !used ? 0 : (chosen == copyA ? kConfigCopyAAddress : kConfigCopyBAddress);
    std::memmove(destination2048, chosen, kConfigBlockSize);
    if (used && (chosen[kConfigFlagsByte] & kConfigStoredAddressBit) != 0) {
        std::memcpy(slot.device.hardwareAddress, chosen + kConfigStoredAddressOffset,
                    kHardwareAddressLength);
    }
    return status & (kConfigUseCopyA | kConfigUseCopyB);
}

}  // namespace vorix
