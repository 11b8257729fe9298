/*
 * Lets one command at a time use a slot: a session takes the slot's mutex for its lifetime, which
 * also guards that slot's fixed request buffer.
 */
#include "devicelink/CommandSession.h"

#include "devicelink/DeviceTable.h"
#include "platform/Locks.h"

namespace vorix {
namespace {

uint8_t requestBuffers[kSlotCount][kCommandRequestCapacity];

}  // namespace

CommandSession::CommandSession(int slotIndex)
    : slotIndex_(slotIndex), slot_(Devices().slots[slotIndex]) {
    WaitLock(slot_.handOff.commandMutex, kInfiniteWait);
}

CommandSession::~CommandSession() {
    ReleaseLock(slot_.handOff.commandMutex);
}

uint8_t* CommandRequestBuffer(int slotIndex) {
    return requestBuffers[slotIndex];
}

}  // namespace vorix
