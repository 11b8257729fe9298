#pragma once
// The link statistics of a slot as the operator reads them, and the request that has the
// slot's worker start them afresh.
#include <cstdint>
#include <string>

#include "devicelink/DeviceSlot.h"

namespace vorix {

// Counters, the 15 reply-time buckets ("%ims:%i, "), what is missing, the round-trip average;
// one "\r\n"-ended line each. nowMs on the worker's clock (MilliTime).
std::string LinkStatisticsText(const SlotStatistics& statistics, uint32_t nowMs);

// Asks the worker to zero its counters and restart the duration; any thread, never blocks. The
// worker does it at its next wake (within 20 ms).
void RequestStatisticsReset(SlotStatistics& statistics);

}  // namespace vorix
