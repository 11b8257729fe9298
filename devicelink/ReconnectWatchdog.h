#pragma once
// Parks devices that fell silent while streaming and reopens them under the same handle when
// discovery finds them again.
#include <cstdint>

namespace vorix {

inline constexpr uint32_t kWatchdogCycleMs = 50;
inline constexpr uint32_t kSilenceBeforeParkMs = 2000;
inline constexpr uint32_t kRescanIntervalMs = 2000;

// Starts the watchdog thread once for the life of the process (InitDeviceLink calls it).
void StartReconnectWatchdog();

// One cycle of the watchdog at time now; the thread runs it every 50 ms. Exposed for tests
// that drive the watchdog step by step.
void RunWatchdogCycle(uint32_t now);

// Devices parked and reopened since start-up, and how many wait parked right now.
uint32_t WatchdogParkCount();
uint32_t WatchdogReopenCount();
uint32_t WatchdogParkedNow();

}  // namespace vorix
