/*
 * Supplies the real clock and device query for a flash run; times come from the steady clock, so
 * setting the system time cannot stretch or cut a wait limit.
 */
#include "maintenance/FlashRunPorts.h"

#include <chrono>
#include <thread>

#include "devicelink/CommandResults.h"
#include "devicelink/DeviceInfoCommand.h"
#include "devicelink/DeviceTable.h"

namespace vorix::maintenance {

void SystemFlashRunClock::SleepMs(uint32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

uint64_t SystemFlashRunClock::NowMs() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

uint32_t DeviceStatePoll::FirmwareKindNow(int slotIndex) {
    // The query must precede the load below, which reads the kind from the shared device table.
    if (QueryDeviceInfo(slotIndex, 0) == kInfoNoAnswer) {
        return 0;
    }
    return Devices().slots[slotIndex].device.info.firmwareKind.load();
}

}  // namespace vorix::maintenance
