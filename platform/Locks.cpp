#include "platform/Locks.h"

#include <chrono>

namespace vorix {

bool WaitLock(std::timed_mutex& lock, uint32_t timeoutMs) {
    if (timeoutMs == kInfiniteWait) {
        lock.lock();
        return true;
    }
    return lock.try_lock_for(std::chrono::milliseconds(timeoutMs));
}

void ReleaseLock(std::timed_mutex& lock) {
    lock.unlock();
}

}  // namespace vorix
