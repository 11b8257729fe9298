/*
 * Exercises a thread wrapper whose join has a time limit: a body that ends in time is joined, one
 * that does not is abandoned and runs on by itself. Events hold bodies back and release them, so
 * the outcomes do not hang on scheduling luck. Whatever an abandoned body uses must be owned by
 * the body, which is why those tests share their events through shared_ptr.
 */
#include "platform/Thread.h"

#include <memory>

#include <gtest/gtest.h>

#include "platform/Event.h"

namespace vorix {
namespace {

TEST(ThreadTest, QuickBodyIsJoined) {
    for (const ThreadPriority priority : {ThreadPriority::Normal, ThreadPriority::TimeCritical}) {
        Thread thread;
        int runs = 0;
        ASSERT_TRUE(thread.Start([&] { ++runs; }, priority));
        EXPECT_TRUE(thread.JoinWithin(Thread::kInfinite));
        EXPECT_EQ(runs, 1);
        EXPECT_FALSE(thread.Running());
        EXPECT_FALSE(thread.JoinWithin(0));  // nothing left to join
    }
}

TEST(ThreadTest, SecondStartWhileRunningIsRefused) {
    Thread thread;
    Event release;
    ASSERT_TRUE(thread.Start([&] { release.Wait(); }));
    EXPECT_TRUE(thread.Running());
    // The refusal must leave the first body in place, because the join below still has to wait for
    // that one.
    EXPECT_FALSE(thread.Start([] {}));
    release.Set();
    EXPECT_TRUE(thread.JoinWithin(Thread::kInfinite));
    EXPECT_TRUE(thread.Start([] {}));
    EXPECT_TRUE(thread.JoinWithin(Thread::kInfinite));
}

// The abandoned body outlives the Thread object; it must finish without touching it.
TEST(ThreadTest, SlowBodyIsAbandonedAndFinishesLater) {
    auto release = std::make_shared<Event>();
    auto finished = std::make_shared<Event>();
    {
        auto thread = std::make_unique<Thread>();
        // The capture's deleter reports when the body and its captures are gone.
        std::shared_ptr<int> capture(new int(0), [finished](int* p) {
            delete p;
            finished->Set();
        });
        ASSERT_TRUE(thread->Start([release, capture] { release->Wait(); }));
        // Drops the test's own reference, so the copy inside the body is the last one and the
        // deleter can run only when that body is destroyed.
        capture.reset();
        EXPECT_FALSE(thread->JoinWithin(20));
        EXPECT_FALSE(thread->Running());

        // The object can be used again at once.
        ASSERT_TRUE(thread->Start([] {}));
        EXPECT_TRUE(thread->JoinWithin(Thread::kInfinite));
    }
    release->Set();
    EXPECT_TRUE(finished->Wait(Event::kInfinite));
}

TEST(ThreadTest, DestroyingARunningThreadDoesNotWaitForIt) {
    auto release = std::make_shared<Event>();
    auto finished = std::make_shared<Event>();
    {
        Thread thread;
        ASSERT_TRUE(thread.Start([release, finished] {
            release->Wait();
            finished->Set();
        }));
    }
    // Set only after the Thread is gone: a destructor that waited for the body would hang here for
    // good.
    release->Set();
    EXPECT_TRUE(finished->Wait(Event::kInfinite));
}

}  // namespace
}  // namespace vorix
