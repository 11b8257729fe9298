#include "platform/Locks.h"

#include <chrono>

#if defined(__SANITIZE_THREAD__)
#define VORIX_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VORIX_THREAD_SANITIZER 1
#endif
#endif

namespace vorix {

namespace {

template <typename Lock>
bool WaitTimedLock(Lock& lock, uint32_t timeoutMs) {
    if (timeoutMs == kInfiniteWait) {
        lock.lock();
        return true;
    }
    if (lock.try_lock()) {
        return true;
    }
    if (timeoutMs == 0) {
        return false;
    }
#ifdef VORIX_THREAD_SANITIZER
    // ThreadSanitizer does not intercept pthread_mutex_clocklock, which the steady-clock wait
    // uses, and would then see unlocks of a mutex it never saw locked. The wall-clock wait
    // is intercepted; a clock step during the wait only matters in sanitizer builds.
    return lock.try_lock_until(std::chrono::system_clock::now() +
                               std::chrono::milliseconds(timeoutMs));
#else
    return lock.try_lock_for(std::chrono::milliseconds(timeoutMs));
#endif
}

}  // namespace

bool WaitLock(std::timed_mutex& lock, uint32_t timeoutMs) {
    return WaitTimedLock(lock, timeoutMs);
}
bool WaitLock(std::recursive_timed_mutex& lock, uint32_t timeoutMs) {
    return WaitTimedLock(lock, timeoutMs);
}

void ReleaseLock(std::timed_mutex& lock) {
    lock.unlock();
}
void ReleaseLock(std::recursive_timed_mutex& lock) {
    lock.unlock();
}

}  // namespace vorix
