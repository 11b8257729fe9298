#include "devicelink/Transport.h"

#include "devicelink/DeviceTable.h"
#include "devicelink/ReplyHeader.h"
#include "platform/Thread.h"

namespace vorix {
namespace {
constexpr int kDeviceSocketReceiveBuffer = 2048;
}  // namespace

uint16_t Transact(int slotIndex, const uint8_t* request, uint16_t length, uint8_t exchangeClass) {
    DeviceSlot& slot = Devices().slots[slotIndex];
    slot.request = request;
    slot.requestLength = length;
    slot.requestClass = exchangeClass;
    slot.replyLength = 0;
    slot.requestEvent.Set();
    slot.doneEvent.Wait();
    const uint16_t replyLength = slot.replyLength;
    ReplyHeader header;
    if (ParseReplyHeader(slot.replyBuffer, replyLength, slot.replyHeaderLength, header)) {
        if (slot.replyHeaderLength == kReplyHeaderLengthVariant0) {
            slot.statusNibbleA.store(header.nibbleA(), std::memory_order_relaxed);
            slot.statusNibbleB.store(header.nibbleA(), std::memory_order_relaxed);
            slot.deviceStatusWord.store(header.statusHigh, std::memory_order_relaxed);
        } else {
            slot.statusNibbleA.store(header.nibbleA(), std::memory_order_relaxed);
            slot.statusNibbleB.store(header.nibbleB(), std::memory_order_relaxed);
            slot.deviceStatusWord.store(header.pointsRemaining, std::memory_order_relaxed);
            slot.secondStatusByte.store(header.frameRepeated, std::memory_order_relaxed);
        }
        slot.statusByte.store(header.statusByte(), std::memory_order_relaxed);
        slot.deviceFlags.store(header.deviceFlags(), std::memory_order_relaxed);
        slot.deviceState.store(header.deviceState(), std::memory_order_relaxed);
    }
    return replyLength;
}

bool ConnectDeviceSocket(int slotIndex, uint32_t address, uint16_t port) {
    UdpSocket socket;
    if (!socket.Open() || !socket.SetReceiveBuffer(kDeviceSocketReceiveBuffer) ||
        !socket.SetReuseAddress(true) || !socket.Bind(0, 0) || !socket.Connect(address, port)) {
        return false;
    }
    Devices().slots[slotIndex].socket = std::move(socket);
    return true;
}

bool StartTransportWorker(int slotIndex) {
    DeviceSlot& slot = Devices().slots[slotIndex];
    slot.workerGeneration.fetch_add(1, std::memory_order_acq_rel);
    slot.workerStopRequest.store(0, std::memory_order_release);
    slot.workerWakeEvent.Reset();
    return slot.worker.Start([slotIndex] { TransportWorker(slotIndex); },
                             ThreadPriority::TimeCritical);
}

bool StopTransportWorker(int slotIndex, uint32_t timeoutMs) {
    DeviceSlot& slot = Devices().slots[slotIndex];
    slot.workerStopRequest.store(1, std::memory_order_release);
    slot.workerWakeEvent.Set();
    return slot.worker.JoinWithin(timeoutMs);
}

}  // namespace vorix
