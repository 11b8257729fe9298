#pragma once
// How often the reconnect watchdog parked a silent device and reopened a returning one, for
// `vorixctl monitor`.
#include <cstdint>

namespace vorix::ctl {

struct WatchdogCounts {
    uint32_t parks = 0;
    uint32_t reopens = 0;
    uint32_t parkedNow = 0;  // handles waiting for their device to answer discovery again
};

// Counts since this process started its device link.
WatchdogCounts ReadWatchdogCounts();

}  // namespace vorix::ctl
