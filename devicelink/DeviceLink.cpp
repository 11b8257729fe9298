#include "devicelink/DeviceLink.h"

#include "devicelink/DeviceDetails.h"
#include "devicelink/Discovery.h"
#include "devicelink/DiscoverySettings.h"
#include "devicelink/NetTrace.h"
#include "devicelink/ReconnectWatchdog.h"
#include "platform/SettingsLocation.h"

namespace vorix {
namespace {

constexpr uint32_t kTraceStartUp = 1;

}  // namespace

int InitDeviceLink() {
    if (!InitDeviceTable()) {
        return 1;
    }
    // Timer resolution and the socket library need no set-up here: timerfd and POSIX sockets
    // are ready to use. The slots are reset before the watchdog first looks at them.
    ResetDeviceTable();
    Devices().watchdogRunning.store(1, std::memory_order_relaxed);
    StartReconnectWatchdog();
    ReadNetDebugSettings(UsableSettingsFile("netdbg.ini"));
    ReadDiscoverySettings(UsableSettingsFile("VorixNET.ini"));
    SetDetailReader(ReadDetailsByOpening);
    TraceRecord(kTraceStartUp, 0, 0, 0, 0, 0, nullptr, 0);
    return 0;
}

}  // namespace vorix
