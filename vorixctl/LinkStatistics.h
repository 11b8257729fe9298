#pragma once
// A snapshot of one open device's link statistics, as `vorixctl monitor` shows them.
#include <cstdint>

#include "devicelink/DeviceTable.h"

namespace vorix::ctl {

struct LinkStatistics {
    uint32_t sent = 0;
    uint32_t received = 0;
    uint32_t replyRequests = 0;
    uint32_t missingReplies = 0;  // requests - received, never below 0
    double replyTimeAverageMs = 0;
    uint32_t frameRepetitions = 0;
    uint8_t state = 0;
    bool usable = false;  // false while the handle is parked (device silent)
};

// Reads the counters of the handle's slot; a parked handle keeps its slot, so its last
// counters stay visible.
LinkStatistics ReadLinkStatistics(DeviceHandle handle);

// requests - received, or 0 when more replies than requests arrived (unrequested replies).
uint32_t MissingReplies(uint32_t requests, uint32_t received);

}  // namespace vorix::ctl
