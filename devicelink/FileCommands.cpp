/*
 * Runs one file-system command on a device slot: the full request goes out once, then the bare
 * command block is repeated until the device gives a result or the polls run out. FileCommand
 * opens the CommandSession and leaves the work to held::FileExchange, which takes no session
 * itself and so must be called with one open.
 */
#include "devicelink/FileCommands.h"

#include "devicelink/ByteOrder.h"
#include "devicelink/CommandResults.h"
#include "devicelink/CommandSession.h"
#include "devicelink/DeviceTable.h"
#include "devicelink/ExchangeClass.h"
#include "devicelink/FilePackets.h"
#include "devicelink/HeldCommands.h"
#include "devicelink/Transport.h"
#include "platform/Clock.h"

namespace vorix {
namespace {

constexpr size_t kSequenceOffset = 20;

}  // namespace

namespace held {

int FileExchange(int slotIndex, uint8_t* request, size_t dataLength, uint32_t polls,
                 wire::FileReply& reply) {
    const size_t length = wire::kFileCommandBlockLength + dataLength;
    // Tested before the sequence number moves, so an oversized request uses up no number.
    if (length > kCommandRequestCapacity) {
        return kFileNoReply;
    }
    reply = wire::FileReply{};
    DeviceSlot& slot = Devices().slots[slotIndex];
    ++slot.handOff.fileSequence;
    // Overwrites whatever sequence the caller built in. Polls resend this same block, so they
    // carry the number of the command they ask about.
    PutU16(request + kSequenceOffset, slot.handOff.fileSequence);
    uint16_t replyLength = Transact(slotIndex, request, static_cast<uint16_t>(length), kClassFile);
    for (uint32_t poll = 0;; ++poll) {
        switch (wire::ParseFileReply(slot.handOff.replyBuffer, replyLength,
                                     slot.device.replyHeaderLength, reply)) {
            case wire::FileReplyStatus::kComplete:
                return reply.result;
            case wire::FileReplyStatus::kNoReply:
                return kFileNoReply;
            case wire::FileReplyStatus::kMalformed:
                // The parser has already filled the fields from the bad reply; resetting them
                // makes the returned length 0.
                reply = wire::FileReply{};
                return kFileNoReply;
            case wire::FileReplyStatus::kStillRunning:
                break;
        }
        // Counts repeats, not sends: with polls 2 there are at most three transactions, and with 0
        // only the first reply is judged.
        if (poll == polls) {
            return kFileStillRunning;
        }
        SleepBesideWorker(slotIndex, kFilePollIntervalMs);
        replyLength = Transact(slotIndex, request,
                               static_cast<uint16_t>(wire::kFileCommandBlockLength), kClassFile);
    }
}

}  // namespace held

int FileCommand(int slotIndex, uint8_t* request, size_t dataLength, uint16_t& returnedLength,
                uint32_t polls) {
    if (!IsSlotIndex(slotIndex)) {
        return kCommandNoSlot;
    }
    CommandSession session(slotIndex);
    wire::FileReply reply;
    const int result = held::FileExchange(slotIndex, request, dataLength, polls, reply);
    // Set on failure too; it is 0 after kFileNoReply and kFileStillRunning.
    returnedLength = reply.dataLength;
    return result;
}

}  // namespace vorix
