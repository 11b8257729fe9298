/*
 * Passes one request at a time from a command to the slot's transport worker, and starts and stops
 * that worker. Transact fills the hand-off, signals the worker, blocks until it is done and then
 * copies the status from the reply header into the slot. The worker has its own thread or shares a
 * loop with other slots, depending on SlotsPerTransportThread. The socket must be connected before
 * the worker starts, since the shared loop duplicates it when it takes the slot.
 */
#include "devicelink/Transport.h"

#include <atomic>

#include "devicelink/DeviceTable.h"
#include "devicelink/ReplyHeader.h"
#include "devicelink/TransportLoop.h"
#include "platform/Clock.h"
#include "platform/Thread.h"

namespace vorix {
namespace {

constexpr int kDeviceSocketReceiveBuffer = 2048;

std::atomic<InlineWorker*> inlineWorkers[kSlotCount] = {};

}  // namespace

void SetInlineWorker(int slotIndex, InlineWorker* worker) {
    // Release pairs with the acquire loads in the two wait functions, so a thread that sees the
    // pointer also sees the finished object behind it.
    inlineWorkers[slotIndex].store(worker, std::memory_order_release);
}

bool WaitOnWorker(int slotIndex, Event& event, uint32_t timeoutMs) {
    if (InlineWorker* worker = inlineWorkers[slotIndex].load(std::memory_order_acquire)) {
        return worker->WaitFor(event, timeoutMs);
    }
    return event.Wait(timeoutMs);
}

void SleepBesideWorker(int slotIndex, uint32_t ms) {
    if (InlineWorker* worker = inlineWorkers[slotIndex].load(std::memory_order_acquire)) {
        worker->Sleep(ms);
        return;
    }
    SleepMs(ms);
}

uint16_t Transact(int slotIndex, const uint8_t* request, uint16_t length, uint8_t exchangeClass) {
    DeviceSlot& slot = Devices().slots[slotIndex];
    slot.handOff.request = request;
    slot.handOff.requestLength = length;
    slot.handOff.requestClass = exchangeClass;
    // Reset before the signal, so the length of the previous reply cannot pass for an answer to
    // this request.
    slot.handOff.replyLength = 0;
    // Must follow the writes above: once the event is set, the worker may read the hand-off.
    slot.handOff.requestEvent.Set();
    // There is no time-out here; the worker ends the wait, also when its retries run out, so one
    // must be serving the slot.
    WaitOnWorker(slotIndex, slot.handOff.doneEvent, Event::kInfinite);
    const uint16_t replyLength = slot.handOff.replyLength;
    ReplyHeader header;
    // If the header does not parse, the slot keeps its last status. The fields are stored one by
    // one with relaxed order, so a reader on another thread may see a mix of old and new.
    if (ParseReplyHeader(slot.handOff.replyBuffer, replyLength, slot.device.replyHeaderLength,
                         header)) {
        if (slot.device.replyHeaderLength == kReplyHeaderLengthVariant0) {
            slot.device.statusNibbleA.store(header.nibbleA(), std::memory_order_relaxed);
            slot.device.statusNibbleB.store(header.nibbleA(), std::memory_order_relaxed);
            slot.device.deviceStatusWord.store(header.statusHigh, std::memory_order_relaxed);
        } else {
            slot.device.statusNibbleA.store(header.nibbleA(), std::memory_order_relaxed);
            slot.device.statusNibbleB.store(header.nibbleB(), std::memory_order_relaxed);
            slot.device.deviceStatusWord.store(header.pointsRemaining, std::memory_order_relaxed);
            slot.device.secondStatusByte.store(header.frameRepeated, std::memory_order_relaxed);
        }
        slot.device.statusByte.store(header.statusByte(), std::memory_order_relaxed);
        slot.device.deviceFlags.store(header.deviceFlags(), std::memory_order_relaxed);
        slot.device.deviceState.store(header.deviceState(), std::memory_order_relaxed);
    }
    return replyLength;
}

bool ConnectDeviceSocket(int slotIndex, uint32_t address, uint16_t port) {
    UdpSocket socket;
    // Address reuse has to be set before Bind to affect it. The work is done on a local socket, so
    // a failed step leaves the slot's present one in place.
    if (!socket.Open() || !socket.SetReceiveBuffer(kDeviceSocketReceiveBuffer) ||
        !socket.SetReuseAddress(true) || !socket.Bind(0, 0) || !socket.Connect(address, port)) {
        return false;
    }
    Devices().slots[slotIndex].connection.socket = std::move(socket);
    return true;
}

bool StartTransportWorker(int slotIndex) {
    DeviceSlot& slot = Devices().slots[slotIndex];
    // Raised before the stop request is cleared: an abandoned worker in the shared loop then still
    // sees a foreign generation and stops, instead of taking the cleared request as leave to go
    // on.
    slot.connection.workerGeneration.fetch_add(1, std::memory_order_acq_rel);
    slot.connection.workerStopRequest.store(0, std::memory_order_release);
    // Drops a wake left over from an earlier stop.
    slot.connection.workerWakeEvent.Reset();
    if (SlotsPerTransportThread() > 1) {
        return AttachToTransportLoop(slotIndex);
    }
    return slot.connection.worker.Start([slotIndex] { TransportWorker(slotIndex); },
                                        ThreadPriority::TimeCritical);
}

bool StopTransportWorker(int slotIndex, uint32_t timeoutMs) {
    DeviceSlot& slot = Devices().slots[slotIndex];
    // Stored before the wake, so the woken worker finds the request set.
    slot.connection.workerStopRequest.store(1, std::memory_order_release);
    slot.connection.workerWakeEvent.Set();
    if (SlotsPerTransportThread() > 1) {
        // The loop clears the stop request itself when it lets the slot go, so this path returns
        // without doing so.
        return DetachFromTransportLoop(slotIndex, timeoutMs);
    }
    // A worker that ended (or never ran) leaves no stop request behind: a set one tells the
    // reconnect watchdog that an abandoned worker may still touch the slot.
    const bool running = slot.connection.worker.Running();
    const bool ended = slot.connection.worker.JoinWithin(timeoutMs);
    if (ended || !running) {
        slot.connection.workerStopRequest.store(0, std::memory_order_release);
    }
    return ended;
}

}  // namespace vorix
