/*
 * Runs two diagnostic commands, each as one request and one reply. Both refuse a bad slot index
 * before touching the slot, then open a CommandSession, build the request in the slot's command
 * buffer, pass it to Transact and let the parser of the reply decide between success and failure.
 */
#include "devicelink/DiagnosticCommands.h"

#include <algorithm>

#include "devicelink/CommandResults.h"
#include "devicelink/CommandSession.h"
#include "devicelink/DeviceTable.h"
#include "devicelink/ExchangeClass.h"
#include "devicelink/StreamPackets.h"
#include "devicelink/SystemPackets.h"
#include "devicelink/Transport.h"

namespace vorix {
namespace {

// The link test goes with the keep-alive's class.
constexpr uint8_t kClassEcho = 0;

}  // namespace

int EchoTest(int slotIndex, uint32_t counters[4]) {
    if (!IsSlotIndex(slotIndex)) {
        return kCommandNoSlot;
    }
    CommandSession session(slotIndex);
    DeviceSlot& slot = session.slot();
    uint8_t* request = CommandRequestBuffer(slotIndex);
    // The smaller limit wins, so a slot whose payload limit exceeds the request buffer gets a
    // shorter test datagram.
    const size_t length = wire::BuildEchoTest(
        request, std::min<size_t>(slot.connection.maxUdpPayload, kCommandRequestCapacity));
    const uint16_t replyLength =
        Transact(slotIndex, request, static_cast<uint16_t>(length), kClassEcho);
    // The header length comes from the slot because it is a property of the device's replies, not
    // a constant.
    return wire::ParseEchoReply(slot.handOff.replyBuffer, replyLength,
                                slot.device.replyHeaderLength, counters)
               ? kCommandOk
               : kCommandFailed;
}

int DeviceCipher(int slotIndex, bool decipher, uint32_t address, uint32_t length) {
    if (!IsSlotIndex(slotIndex)) {
        return kCommandNoSlot;
    }
    CommandSession session(slotIndex);
    DeviceSlot& slot = session.slot();
    uint8_t* request = CommandRequestBuffer(slotIndex);
    const size_t requestLength = wire::BuildSystemRequest(
        request, decipher ? wire::kDecipherMemory : wire::kEncipherMemory, address, length, 0);
    const uint16_t replyLength =
        Transact(slotIndex, request, static_cast<uint16_t>(requestLength), kClassFlash);
    // Needed only as the parser's output; its contents are dropped, and the caller learns just
    // whether the reply parsed.
    wire::SystemReply reply;
    return wire::ParseSystemReply(slot.handOff.replyBuffer, replyLength,
                                  slot.device.replyHeaderLength, reply)
               ? kCommandOk
               : kCommandFailed;
}

}  // namespace vorix
