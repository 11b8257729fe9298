#include "vorixctl/LinkStatistics.h"

namespace vorix::ctl {

uint32_t MissingReplies(uint32_t requests, uint32_t received) {
    return requests > received ? requests - received : 0;
}

LinkStatistics ReadLinkStatistics(DeviceHandle handle) {
    LinkStatistics statistics;
    if (handle < 1 || handle > kSlotCount) {
        return statistics;
    }
    // A handle is its slot index + 1 for its whole life, parked or open.
    const DeviceSlot& slot = Devices().slots[handle - 1];
    statistics.sent = slot.statistics.statSendCount.load();
    statistics.received = slot.statistics.statReceiveCount.load();
    statistics.replyRequests = slot.statistics.statSendReplyRequests.load();
    statistics.missingReplies = MissingReplies(statistics.replyRequests, statistics.received);
    // Written by the worker without synchronisation; a torn read only disturbs one display.
    statistics.replyTimeAverageMs = slot.statistics.replyTimeAverage;
    statistics.frameRepetitions = slot.statistics.statFrameRepetitions.load();
    statistics.state = slot.device.deviceState.load();
    statistics.usable = SlotOfDevice(handle) != kNoDevice;
    return statistics;
}

}  // namespace vorix::ctl
