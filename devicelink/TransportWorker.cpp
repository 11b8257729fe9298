// The transport worker's thread: one per open device. It owns a duplicate of the slot's socket
// and waits for datagrams, the slot's events and the next wake time of its TransportWorkerCore
// (an absolute deadline, so the 1 ms tick pacing never drifts), and hands each wake to the core.
#include <memory>

#include "devicelink/DeviceTable.h"
#include "devicelink/Transport.h"
#include "devicelink/TransportWorkerCore.h"
#include "platform/Clock.h"
#include "platform/Poller.h"

namespace vorix {
namespace {

enum WakeTag : uint64_t { kDatagrams, kNewFrame, kNewRequest, kDmxChanged, kStopWake };

// Watches the socket and the slot's events; false when any cannot be watched.
bool WatchSlot(Poller& poller, const UdpSocket& socket, DeviceSlot& slot) {
    return poller.IsValid() && poller.Add(socket.fd(), kDatagrams) &&
           poller.Add(slot.frames.newFrameEvent.fd(), kNewFrame) &&
           poller.Add(slot.handOff.requestEvent.fd(), kNewRequest) &&
           poller.Add(slot.dmx.dmxEvent.fd(), kDmxChanged) &&
           poller.Add(slot.connection.workerWakeEvent.fd(), kStopWake);
}

void RunWorker(int slotIndex, DeviceSlot& slot, uint32_t generation) {
    // The worker's own handle on the socket: a close of the slot's socket by a caller that gave
    // up waiting for this worker never pulls the descriptor from under it.
    UdpSocket socket = slot.connection.socket.Duplicate();
    Poller poller;
    if (!WatchSlot(poller, socket, slot)) {
        return;
    }
    const MonotonicClock& clock = SystemClock();
    // About 200 KB of buffers: on the heap once per worker, not on a thread stack that a
    // platform may keep small, and never per packet.
    auto core = std::make_unique<TransportWorkerCore>(slotIndex, socket, clock);
    core->Start();
    while (slot.connection.workerStopRequest.load(std::memory_order_acquire) == 0 &&
           slot.connection.workerGeneration.load(std::memory_order_acquire) == generation) {
        poller.SetDeadlineMs(core->NextWakeMs(clock.NowMs()));
        uint64_t ready[8];
        const size_t count = poller.Wait(ready, 8);
        if (count == 0) {
            continue;  // a signal
        }
        // Only what the poller reported is touched: idle devices cost a few system calls.
        WorkerWake wake;
        bool stopWake = false;
        for (size_t i = 0; i < count; ++i) {
            wake.datagrams |= ready[i] == kDatagrams;
            wake.frame |= ready[i] == kNewFrame;
            wake.request |= ready[i] == kNewRequest;
            wake.dmx |= ready[i] == kDmxChanged;
            stopWake |= ready[i] == kStopWake;
        }
        core->Step(wake);
        if (stopWake) {
            slot.connection.workerWakeEvent.Wait(0);
        }
    }
}

}  // namespace

void TransportWorker(int slotIndex) {
    DeviceSlot& slot = Devices().slots[slotIndex];
    const uint32_t generation = slot.connection.workerGeneration.load(std::memory_order_acquire);
    RunWorker(slotIndex, slot, generation);
    // An abandoned worker leaves the stop request to its successor.
    if (slot.connection.workerGeneration.load(std::memory_order_acquire) == generation) {
        slot.connection.workerStopRequest.store(0, std::memory_order_release);
    }
}

}  // namespace vorix
