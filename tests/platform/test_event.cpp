/*
 * Pins down an event that a successful Wait clears again, so one Set releases one Wait, and whose
 * descriptor is readable only while it is set.
 */
#include "platform/Event.h"

#include <poll.h>

#include <thread>

#include <gtest/gtest.h>

namespace vorix {
namespace {

TEST(EventTest, SetReleasesExactlyOneWait) {
    Event event;
    event.Set();
    event.Set();  // a second Set before the Wait is not counted
    EXPECT_TRUE(event.Wait(0));
    EXPECT_FALSE(event.Wait(20));
}

TEST(EventTest, WaitTimesOutAndResetClears) {
    Event event;
    EXPECT_FALSE(event.Wait(10));
    event.Set();
    event.Reset();
    EXPECT_FALSE(event.Wait(0));
}

TEST(EventTest, SetFromAnotherThreadWakesWaiter) {
    Event event;
    bool woke = false;
    std::thread waiter([&] { woke = event.Wait(Event::kInfinite); });
    // Set may run before the waiter has reached Wait; the event stays set until then, so either
    // order wakes it.
    event.Set();
    waiter.join();
    EXPECT_TRUE(woke);
}

TEST(EventTest, DescriptorIsReadableWhileSet) {
    Event event;
    pollfd watch{event.fd(), POLLIN, 0};
    EXPECT_EQ(poll(&watch, 1, 0), 0);
    event.Set();
    EXPECT_EQ(poll(&watch, 1, 0), 1);
    EXPECT_TRUE(event.Wait(0));
    EXPECT_EQ(poll(&watch, 1, 0), 0);
}

}  // namespace
}  // namespace vorix
