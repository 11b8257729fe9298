#pragma once
// Transport threads that serve several slots each: one event loop waits for the datagrams and
// events of all its slots and for one deadline, the earliest wake any of their
// TransportWorkerCores asks for (so all of them tick on the same millisecond boundaries), and
// hands each slot only the wakes that concern it. Every slot keeps its own worker core, socket
// and order of handling. The loop never waits for a slot: the frame mutex is only tried.
//
// Sixteen threads waking every millisecond cost more than the work they do; one loop waking
// once per millisecond for all of them costs a fraction. By default the slots spread over all
// cores but one (16 / (cores - 1) per thread, rounded up: a single loop on two cores);
// VORIXNET_SLOTS_PER_THREAD (1..16) overrides it, and 1 keeps one TransportWorker thread per
// slot. Slot i belongs to loop
// i / slotsPerThread; a loop's thread runs while it serves a slot, so a few open devices share
// the first loop.
#include <cstdint>

namespace vorix {

// Slots per transport thread, read once from the environment (the default for the cores when
// unset or invalid).
int SlotsPerTransportThread();
// The number for this machine's cores, whatever the environment says.
int DefaultSlotsPerTransportThread();
// Overrides it (clamped to 1..16); only while no slot's worker runs, since a slot is stopped
// the way it was started.
void SetSlotsPerTransportThread(int slots);

// Hands the slot to its loop (starting the loop's thread when needed). The slot's socket and
// events must be ready; the worker core starts on the loop's thread. False when the thread
// cannot start.
bool AttachToTransportLoop(int slotIndex);

// Asks the loop to let go of the slot (the stop request must be set and the wake event
// signalled) and waits up to timeoutMs for it to do so. True when it did.
bool DetachFromTransportLoop(int slotIndex, uint32_t timeoutMs);

}  // namespace vorix
