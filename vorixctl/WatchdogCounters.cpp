/*
 * Takes three separate watchdog readings in the field order of WatchdogCounts, caching nothing.
 */
#include "vorixctl/WatchdogCounters.h"

#include "devicelink/ReconnectWatchdog.h"

namespace vorix::ctl {

WatchdogCounts ReadWatchdogCounts() {
    return WatchdogCounts{WatchdogParkCount(), WatchdogReopenCount(), WatchdogParkedNow()};
}

}  // namespace vorix::ctl
