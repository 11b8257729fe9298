/*
 * Checks WaitLock with a timeout and with an infinite wait.
 */
#include "platform/Locks.h"

#include <thread>

#include <gtest/gtest.h>

namespace vorix {
namespace {

TEST(LocksTest, WaitLockGivesUpWhileAnotherThreadHoldsIt) {
    std::timed_mutex lock;
    ASSERT_TRUE(WaitLock(lock, 0));
    bool acquired = true;
    // Needs a second thread, since a std::timed_mutex must not be locked again by its owner.
    std::thread other([&] { acquired = WaitLock(lock, 20); });
    other.join();
    EXPECT_FALSE(acquired);
    ReleaseLock(lock);

    std::thread later([&] {
        acquired = WaitLock(lock, kInfiniteWait);
        ReleaseLock(lock);
    });
    later.join();
    EXPECT_TRUE(acquired);
}

}  // namespace
}  // namespace vorix
