// The link statistics: the operator's text from the worker's counters, and the reset that a
// monitor asks for and the worker carries out at its next wake.
#include <gtest/gtest.h>

#include <memory>

#include "devicelink/DeviceLink.h"
#include "devicelink/DeviceTable.h"
#include "devicelink/LinkStatistics.h"
#include "devicelink/Transport.h"
#include "devicelink/TransportWorkerCore.h"
#include "support/FakeDatagramSocket.h"
#include "support/ManualClock.h"

namespace vorix::testing {
namespace {

constexpr int kSlot = 5;
// One bound per bin, in rising order. The last is so large that it serves as the catch-all for
// very late replies.
constexpr uint32_t kBounds[kHistogramBins] = {1,  2,  3,  4,   5,   7,    10,     15,
                                              25, 40, 70, 150, 500, 2000, 1000000};

TEST(LinkStatisticsText, EveryCounterBucketAndDifference) {
    SlotStatistics s;
    s.Reset();
    for (int i = 0; i < kHistogramBins; ++i) {
        // The text prints each bin's bound as its label, so the bounds are needed even for bins
        // with a count of 0.
        s.replyTimeHistogram[i].upperBoundMs = kBounds[i];
    }
    // The bins add up to 40 + 5 + 1 = 46 matched replies. Against 50 received, that gives the 4
    // printed as missing.
    s.replyTimeHistogram[0].count = 40;
    s.replyTimeHistogram[2].count = 5;
    s.replyTimeHistogram[14].count = 1;
    s.statStartTime = 1000;
    s.statSendCount = 60;
    s.statSendReplyRequests = 52;
    s.statReceiveCount = 50;  // 4 replies matched nothing
    s.statDeviceReceiveCount = 58;
    s.statFrameRepetitions = 3;
    // Printed with two decimals and rounded, giving 1.26; cutting off would give 1.25.
    s.replyTimeAverage = 1.256;
    EXPECT_EQ(LinkStatisticsText(s, 3500),
              "Duration: 2500\r\n"
              "stat_send_cnt: 60\r\n"
              "stat_send_reply_requests: 52\r\n"
              "stat_stm32_recv_cnt: 58\r\n"
              "stat_stm32_send_cnt: 0\r\n"
              "stat_frame_repetitions: 3\r\n"
              "stat_recv_cnt: 50\r\n"
              "1ms:40, 2ms:0, 3ms:5, 4ms:0, 5ms:0, 7ms:0, 10ms:0, 15ms:0, 25ms:0, 40ms:0, "
              "70ms:0, 150ms:0, 500ms:0, 2000ms:0, 1000000ms:1, \r\n"
              "missing: 4\r\n"
              "send-recv: 2\r\n"
              "stat_debug: 0\r\n"
              "Ping_Time: 1.26\r\n");
    // The duration is taken by unsigned difference: it survives the clock's wrap.
    s.statStartTime = 0xFFFFFF00u;
    // 0x100 - 0xFFFFFF00 is 0x200 in 32-bit arithmetic, which is 512 ms. Comparing rfind from
    // position 0 with 0 tests only how the text begins.
    EXPECT_EQ(LinkStatisticsText(s, 0x100).rfind("Duration: 512\r\n", 0), 0u);
}

// The request only raises a flag, and the zeroing is left to the worker's own step. The monitor
// therefore never writes counters that the worker may be counting up.
TEST(LinkStatisticsReset, TheWorkerZeroesItsCountersAtItsNextWake) {
    InitDeviceLink();
    ResetSlot(kSlot);
    DeviceSlot& slot = Devices().slots[kSlot];
    slot.connection.outputMode = kOutputRequestsOnly;
    ManualClock clock;
    FakeDatagramSocket socket;
    TransportWorkerCore core(kSlot, socket, clock);
    core.Start();
    SlotStatistics& s = slot.statistics;
    // Filled in after Start, so that nothing done at the start can disturb the values.
    s.statSendCount = 7;
    s.statReceiveCount = 6;
    s.statSendReplyRequests = 7;
    s.statDeviceReceiveCount = 9;
    s.statFrameRepetitions = 2;
    s.replyTimeHistogram[3].count = 6;
    // Moves time on, so that the zero duration at the end shows a start time taken anew at the
    // reset.
    clock.AdvanceMs(1500);
    core.Step({});
    EXPECT_EQ(s.statSendCount.load(), 7u) << "nothing was asked for yet";

    RequestStatisticsReset(s);
    EXPECT_EQ(s.statSendCount.load(), 7u) << "the monitor itself writes nothing";
    clock.AdvanceMs(1);
    core.Step({});
    // The worker takes the request back, or it would zero the counters again at each later wake.
    EXPECT_EQ(s.resetRequest.load(), 0);
    for (const auto* counter : {&s.statSendCount, &s.statReceiveCount, &s.statSendReplyRequests,
                                &s.statDeviceReceiveCount, &s.statFrameRepetitions}) {
        EXPECT_EQ(counter->load(), 0u);
    }
    for (const ReplyTimeBin& bin : s.replyTimeHistogram) {
        EXPECT_EQ(bin.count.load(), 0u);
    }
    EXPECT_EQ(s.replyTimeHistogram[14].upperBoundMs, 1000000u) << "bounds stay";
    EXPECT_EQ(
        LinkStatisticsText(s, static_cast<uint32_t>(clock.NowMs())).rfind("Duration: 0\r\n", 0),
        0u);
}

}  // namespace
}  // namespace vorix::testing
