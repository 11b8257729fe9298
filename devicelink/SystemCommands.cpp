/*
 * Sends system commands to one device slot and turns the answers into result codes, protection
 * levels and status words. A command rejects a bad slot index, then opens a CommandSession that
 * lasts until it returns, builds its request in the slot's buffer and blocks in Transact until a
 * reply comes or the retries run out. All but the restart go through ExchangeSystem, which also
 * checks and parses the reply. Setting the protection needs a flash unlock first, within the same
 * session.
 */
#include "devicelink/SystemCommands.h"

#include <algorithm>

#include "devicelink/CommandResults.h"
#include "devicelink/CommandSession.h"
#include "devicelink/DeviceState.h"
#include "devicelink/DeviceTable.h"
#include "devicelink/ExchangeClass.h"
#include "devicelink/HeldCommands.h"
#include "devicelink/SystemPackets.h"
#include "devicelink/Transport.h"

namespace vorix {
namespace {

constexpr uint32_t kProtectionLevel2Kind2 = 0xCC;
constexpr uint32_t kProtectionLevel1Kind2 = 0x55;
constexpr uint32_t kProtectionLevel0Kind2 = 0xAA;
constexpr uint32_t kProtectionConfirmedKind1 = 4;
constexpr uint32_t kProtectionConfirmedKind2 = 8;

// Sends a 32-byte system request; true with its result words when the reply is header + 20.
bool ExchangeSystem(int slotIndex, uint16_t sub, uint32_t p1, uint8_t exchangeClass,
                    wire::SystemReply& reply) {
    // Request and reply buffers belong to the slot, so the caller must already hold its
    // CommandSession; a second command on the slot would overwrite them.
    uint8_t* request = CommandRequestBuffer(slotIndex);
    const size_t length = wire::BuildSystemRequest(request, sub, p1, 0, 0);
    const uint16_t replyLength =
        Transact(slotIndex, request, static_cast<uint16_t>(length), exchangeClass);
    // No reply arrives here as length 0 and fails the exact length check, so a time-out and a
    // reply of the wrong size both give false and leave reply untouched.
    return wire::ParseSystemReply(Devices().slots[slotIndex].handOff.replyBuffer, replyLength,
                                  Devices().slots[slotIndex].device.replyHeaderLength, reply);
}

int RepeatUntilAnswered(int slotIndex, uint16_t sub, int retries) {
    // Negative retries count as 0, so at least one attempt is made: -3 gives 1 attempt, 2 gives 3.
    // Each attempt is a full Transact with the retries of its class inside.
    const int attempts = std::max(retries, 0) + 1;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        wire::SystemReply reply;
        if (ExchangeSystem(slotIndex, sub, 0, kClassFlash, reply)) {
            return kCommandOk;
        }
    }
    return kCommandFailed;
}

}  // namespace

uint32_t ReadProtectionParameter(uint8_t hardwareKind, uint32_t level) {
    if (hardwareKind != 2) {
        return level;
    }
    switch (level) {
        case 2:
            return kProtectionLevel2Kind2;
        case 1:
            return kProtectionLevel1Kind2;
        // Level 0 and values above 2 land here, so a level of 5 asks for the same as level 0.
        default:
            return kProtectionLevel0Kind2;
    }
}

uint32_t ReadProtectionConfirmation(uint8_t hardwareKind) {
    return hardwareKind == 2 ? kProtectionConfirmedKind2 : kProtectionConfirmedKind1;
}

int32_t ReadProtectionLevel(uint32_t protectionByte, uint32_t firmwareKind, uint32_t bootLoaderDate,
                            uint32_t applicationDate) {
    // These two releases answer the query without a meaningful byte; they are always locked.
    constexpr uint32_t kLockedBootLoaderDate = 2013011200;
    constexpr uint32_t kLockedApplicationDate = 2013011300;
    // Each date counts only while its own firmware kind runs: boot loader date 2013011200 locks
    // the result in the boot loader but is ignored while the application runs.
    const bool lockedRelease =
        (firmwareKind == kFirmwareBootLoader && bootLoaderDate == kLockedBootLoaderDate) ||
        (firmwareKind == kFirmwareApplication && applicationDate == kLockedApplicationDate);
    // The release test overrides the byte: 0xAA from a locked release still gives 2, while from
    // other firmware 0xAA gives 0 and 0x00 gives 1.
    if (protectionByte == kProtectionLevel2Kind2 || lockedRelease) {
        return 2;
    }
    return protectionByte == kProtectionLevel0Kind2 ? 0 : 1;
}

namespace held {

// For callers that already hold the slot's command session: it neither checks the index nor opens
// a session itself.
int FlashStatus(int slotIndex, uint32_t& status, uint32_t selector) {
    wire::SystemReply reply;
    if (!ExchangeSystem(slotIndex, wire::kFlashStatus, selector, kClassFlash, reply)) {
        return kCommandFailed;
    }
    status = reply.result;
    return kCommandOk;
}

}  // namespace held

int QueryFlashProtection(int slotIndex, int32_t& level, uint32_t& writeProtection) {
    if (!IsSlotIndex(slotIndex)) {
        return kCommandNoSlot;
    }
    CommandSession session(slotIndex);
    DeviceSlot& slot = session.slot();
    int result = kCommandOk;
    wire::SystemReply reply;
    // The two queries are independent. If this one fails the second is still sent, so one value
    // can be valid although the function returns kCommandFailed.
    if (ExchangeSystem(slotIndex, wire::kReadProtectionLevel, 0, kClassFlash, reply)) {
        level = ReadProtectionLevel(reply.result, slot.device.info.firmwareKind.load(),
                                    slot.device.info.bootLoaderDate, slot.device.info.applicationDate);
    } else {
        level = -1;
        result = kCommandFailed;
    }
    if (ExchangeSystem(slotIndex, wire::kWriteProtectionWord, 0, kClassFlash, reply)) {
        writeProtection = reply.result;
    } else {
        writeProtection = static_cast<uint32_t>(-1);
        result = kCommandFailed;
    }
    // Stored after a failure too, so the slot shows -1 rather than a value from an earlier query.
    slot.device.readProtectionLevel = level;
    slot.device.writeProtectionWord = writeProtection;
    return result;
}

int RestartInto(int slotIndex, uint32_t targetGuard) {
    if (!IsSlotIndex(slotIndex)) {
        return kCommandNoSlot;
    }
    CommandSession session(slotIndex);
    uint8_t* request = CommandRequestBuffer(slotIndex);
    const size_t length = wire::BuildSystemRequest(request, wire::kRestart, targetGuard, 0, 0);
    // Calls Transact directly because silence is the success case here; ExchangeSystem would
    // report it as a failure.
    const uint16_t replyLength =
        Transact(slotIndex, request, static_cast<uint16_t>(length), kClassRestart);
    return replyLength == 0 ? kCommandOk : kCommandFailed;
}

int SetReadProtection(int slotIndex, uint32_t level) {
    if (!IsSlotIndex(slotIndex)) {
        return kCommandNoSlot;
    }
    CommandSession session(slotIndex);
    wire::SystemReply reply;
    if (!ExchangeSystem(slotIndex, wire::kFlashUnlock, 0, kClassFlash, reply)) {
        return kCommandFailed;
    }
    // One read of the kind serves both the parameter and the expected answer: kind 2 with level 1
    // sends 0x55 and expects 8, kind 1 sends 1 and expects 4.
    const uint8_t kind = session.slot().device.hardwareKind;
    if (!ExchangeSystem(slotIndex, wire::kSetReadProtection, ReadProtectionParameter(kind, level),
                        kClassFlash, reply)) {
        return kCommandFailed;
    }
    return reply.result == ReadProtectionConfirmation(kind) ? kCommandOk : kCommandFailed;
}

int FlashUnlock(int slotIndex, int retries) {
    if (!IsSlotIndex(slotIndex)) {
        return kCommandNoSlot;
    }
    // The session spans all attempts, so no other command on this slot runs between two of them.
    CommandSession session(slotIndex);
    return RepeatUntilAnswered(slotIndex, wire::kFlashUnlock, retries);
}

int FlashLock(int slotIndex, int retries) {
    if (!IsSlotIndex(slotIndex)) {
        return kCommandNoSlot;
    }
    CommandSession session(slotIndex);
    return RepeatUntilAnswered(slotIndex, wire::kFlashLock, retries);
}

int FlashStatus(int slotIndex, uint32_t& status, uint32_t selector) {
    if (!IsSlotIndex(slotIndex)) {
        return kCommandNoSlot;
    }
    CommandSession session(slotIndex);
    return held::FlashStatus(slotIndex, status, selector);
}

}  // namespace vorix
