/*
 * Reads and writes the device's setup block, whole or one byte at a time. Each command checks the
 * slot index, opens a CommandSession, builds its request in the slot's request buffer and passes
 * it to ExchangeSetup, which judges the reply by its payload length alone. The two reads then take
 * their result from the slot's reply buffer.
 */
#include "devicelink/SetupBlockCommands.h"

#include <cstring>

#include "devicelink/CommandResults.h"
#include "devicelink/CommandSession.h"
#include "devicelink/ExchangeClass.h"
#include "devicelink/MemoryPackets.h"
#include "devicelink/Transport.h"

namespace vorix {
namespace {

// Sends the request built in the slot's request buffer; true when the reply payload is
// exactly payloadLength bytes (then behind slot.device.replyHeaderLength in slot.handOff.replyBuffer).
bool ExchangeSetup(const CommandSession& session, size_t requestLength, size_t payloadLength) {
    const uint16_t replyLength =
        Transact(session.slotIndex(), CommandRequestBuffer(session.slotIndex()),
                 static_cast<uint16_t>(requestLength), kClassSetupBlock);
    return wire::HasPayloadLength(replyLength, session.slot().device.replyHeaderLength, payloadLength);
}

}  // namespace

int ReadSetupBlock(int slotIndex, uint8_t* destination64) {
    // The index must be checked before the session is made, because the session and the request
    // buffer are both looked up by it.
    if (!IsSlotIndex(slotIndex)) {
        return kCommandNoSlot;
    }
    CommandSession session(slotIndex);
    const size_t length = wire::BuildSetupReadBlockRequest(CommandRequestBuffer(slotIndex));
    if (!ExchangeSetup(session, length, wire::kSetupBlockLength)) {
        return kCommandFailed;
    }
    // The session is still open here, so the slot's command mutex protects the reply buffer until
    // the copy is finished.
    const DeviceSlot& slot = session.slot();
    std::memcpy(destination64, slot.handOff.replyBuffer + slot.device.replyHeaderLength, wire::kSetupBlockLength);
    return kCommandOk;
}

int WriteSetupBlock(int slotIndex, const uint8_t* source64) {
    if (!IsSlotIndex(slotIndex)) {
        return kCommandNoSlot;
    }
    CommandSession session(slotIndex);
    const size_t length =
        wire::BuildSetupWriteBlockRequest(CommandRequestBuffer(slotIndex), source64);
    // The two reply bytes are not examined; their presence is the whole success test.
    return ExchangeSetup(session, length, wire::kSetupShortReplyPayload) ? kCommandOk
                                                                         : kCommandFailed;
}

int ReadSetupByte(int slotIndex, uint8_t& indexAndValue) {
    if (!IsSlotIndex(slotIndex)) {
        return kCommandNoSlot;
    }
    CommandSession session(slotIndex);
    const size_t length =
        wire::BuildSetupReadByteRequest(CommandRequestBuffer(slotIndex), indexAndValue);
    // The index has already gone into the request, so the same variable can take the value later.
    // Returning here keeps the index in place for another try.
    if (!ExchangeSetup(session, length, wire::kSetupShortReplyPayload)) {
        return kCommandFailed;
    }
    const DeviceSlot& slot = session.slot();
    indexAndValue = slot.handOff.replyBuffer[slot.device.replyHeaderLength];
    return kCommandOk;
}

}  // namespace vorix
