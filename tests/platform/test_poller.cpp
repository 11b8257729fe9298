#include "platform/Poller.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "platform/Event.h"

namespace vorix {
namespace {

constexpr uint64_t kGuardTag = 99;

uint64_t NowNs() {
    return SystemClock().NowUs() * 1000u;
}

std::vector<uint64_t> WaitTags(Poller& poller) {
    uint64_t tags[Poller::kMaxReady];
    const size_t count = poller.Wait(tags, Poller::kMaxReady);
    return std::vector<uint64_t>(tags, tags + count);
}

// A poller whose wait ends at the latest when a guard event is set half a second from now,
// so that a deadline that never fires fails the test instead of hanging it.
class PollerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(poller_.IsValid());
        ASSERT_TRUE(poller_.Add(guard_.fd(), kGuardTag));
        guardThread_ = std::thread([this] {
            testEnded_.Wait(500);
            guard_.Set();
        });
    }
    void TearDown() override {
        testEnded_.Set();
        guardThread_.join();
    }

    Poller poller_;
    Event guard_;
    Event testEnded_;
    std::thread guardThread_;
};

TEST_F(PollerTest, DeadlineFiresAtItsAbsoluteTimeNotBefore) {
    const uint64_t deadline = NowNs() + 30'000'000;
    poller_.SetDeadlineNs(deadline);
    EXPECT_EQ(WaitTags(poller_), (std::vector<uint64_t>{Poller::kDeadlineTag}));
    EXPECT_GE(NowNs(), deadline);
}

TEST_F(PollerTest, DeadlineInThePastFiresAtOnceAndAgainWhenSetAgainAfterFiring) {
    const uint64_t past = NowNs() - 1'000'000;
    poller_.SetDeadlineNs(past);
    EXPECT_EQ(WaitTags(poller_), (std::vector<uint64_t>{Poller::kDeadlineTag}));
    // The fired deadline is no longer armed: setting the same time arms it again.
    poller_.SetDeadlineNs(past);
    EXPECT_EQ(WaitTags(poller_), (std::vector<uint64_t>{Poller::kDeadlineTag}));
}

TEST_F(PollerTest, ClearedDeadlineNeverFires) {
    poller_.SetDeadlineNs(NowNs() + 5'000'000);
    poller_.SetDeadlineNs(Poller::kNoDeadline);
    EXPECT_EQ(WaitTags(poller_), (std::vector<uint64_t>{kGuardTag}));
}

TEST_F(PollerTest, ReadyDescriptorsAreReportedByTagAndLeftToTheirOwners) {
    Event first;
    Event second;
    ASSERT_TRUE(poller_.Add(first.fd(), 1));
    ASSERT_TRUE(poller_.Add(second.fd(), 2));
    EXPECT_FALSE(poller_.Add(-1, 3));
    second.Set();
    EXPECT_EQ(WaitTags(poller_), (std::vector<uint64_t>{2}));
    EXPECT_EQ(WaitTags(poller_), (std::vector<uint64_t>{2})) << "still readable: not drained";
    EXPECT_TRUE(second.Wait(0));
    first.Set();
    EXPECT_EQ(WaitTags(poller_), (std::vector<uint64_t>{1}));
    EXPECT_TRUE(first.Wait(0));
}

}  // namespace
}  // namespace vorix
