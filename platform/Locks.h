#pragma once
#include <cstdint>
#include <mutex>

namespace vorix {

// Waits for a timed mutex for at most timeoutMs (kInfinite waits for ever).
// Returns true when the lock is now held; false after the time-out (the caller decides
// whether to go on without it, as the device-table holders do).
bool WaitLock(std::timed_mutex& lock, uint32_t timeoutMs);
void ReleaseLock(std::timed_mutex& lock);

}  // namespace vorix
