/*
 * Sends a control record and reduces the reply to success or failure. The public function checks
 * the index and opens the session, then the held one builds the packet and runs the exchange.
 */
#include "devicelink/ControlCommand.h"

#include "devicelink/CommandResults.h"
#include "devicelink/CommandSession.h"
#include "devicelink/ControlPackets.h"
#include "devicelink/DeviceTable.h"
#include "devicelink/ExchangeClass.h"
#include "devicelink/HeldCommands.h"
#include "devicelink/Transport.h"

namespace vorix {

namespace held {

// The caller must already hold the slot's session, as CloseDevice does, and pass a valid index.
int SendControl(int slotIndex, const ControlRecord& record) {
    uint8_t* request = CommandRequestBuffer(slotIndex);
    const size_t length = wire::BuildControlRequest(request, record);
    const uint16_t replyLength =
        Transact(slotIndex, request, static_cast<uint16_t>(length), kClassControl);
    // Success means a payload of 0 bytes after this slot's own reply header length.
    return wire::HasPayloadLength(replyLength, Devices().slots[slotIndex].device.replyHeaderLength, 0)
               ? kCommandOk
               : kCommandFailed;
}

}  // namespace held

int SendControl(int slotIndex, const ControlRecord& record) {
    if (!IsSlotIndex(slotIndex)) {
        return kCommandNoSlot;
    }
    CommandSession session(slotIndex);
    return held::SendControl(slotIndex, record);
}

}  // namespace vorix
