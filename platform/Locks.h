#pragma once
#include <cstdint>
#include <mutex>

namespace vorix {

// Time-out value that waits for ever (the same value as Event::kInfinite).
inline constexpr uint32_t kInfiniteWait = 0xFFFFFFFFu;

// Waits for a timed mutex for at most timeoutMs (kInfiniteWait waits for ever).
// Returns true when the lock is now held; false after the time-out (the caller decides
// whether to go on without it, as the device-table holders do).
bool WaitLock(std::timed_mutex& lock, uint32_t timeoutMs);
void ReleaseLock(std::timed_mutex& lock);
// The same for a lock its holder may take again (each WaitLock that returned true needs one
// ReleaseLock), like the device-table lock that discovery holds while it opens devices.
bool WaitLock(std::recursive_timed_mutex& lock, uint32_t timeoutMs);
void ReleaseLock(std::recursive_timed_mutex& lock);

}  // namespace vorix
