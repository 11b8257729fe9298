/*
 * Formats one slot's counters as operator text and flags a request to zero them. Each value is a
 * separate relaxed atomic load, so the figures can come from slightly different moments while the
 * worker keeps counting.
 */
#include "devicelink/LinkStatistics.h"

#include <cstdio>

namespace vorix {

std::string LinkStatisticsText(const SlotStatistics& s, uint32_t nowMs) {
    const auto load = [](const std::atomic<uint32_t>& value) {
        return static_cast<int>(value.load(std::memory_order_relaxed));
    };
    char text[192];
    // The duration is an unsigned subtraction, so it stays right when the millisecond clock wraps:
    // start 0xFFFFFF00 and now 0x100 give 512 ms.
    std::snprintf(text, sizeof text,
                  "Duration: %i\r\nstat_send_cnt: %i\r\nstat_send_reply_requests: %i\r\n"
                  "stat_stm32_recv_cnt: %i\r\nstat_stm32_send_cnt: %i\r\n"
                  "stat_frame_repetitions: %i\r\nstat_recv_cnt: %i\r\n",
                  static_cast<int>(nowMs - s.statStartTime.load(std::memory_order_relaxed)),
                  load(s.statSendCount), load(s.statSendReplyRequests),
                  load(s.statDeviceReceiveCount), load(s.statDeviceSendCount),
                  load(s.statFrameRepetitions), load(s.statReceiveCount));
    std::string out = text;
    int counted = 0;
    for (const ReplyTimeBin& bin : s.replyTimeHistogram) {
        const int count = load(bin.count);
        counted += count;
        std::snprintf(text, sizeof text, "%ims:%i, ", static_cast<int>(bin.upperBoundMs), count);
        out += text;
    }
    // "missing" is the replies received minus those found in a bucket: 100 received with 97 in the
    // buckets prints 3. "send-recv" likewise subtracts the replies received from the requests that
    // wanted one.
    std::snprintf(text, sizeof text,
                  "\r\nmissing: %i\r\nsend-recv: %i\r\nstat_debug: %i\r\nPing_Time: %.2f\r\n",
                  load(s.statReceiveCount) - counted,
                  load(s.statSendReplyRequests) - load(s.statReceiveCount),
                  static_cast<int>(s.statDebug),
                  s.replyTimeAverage.load(std::memory_order_relaxed));
    return out + text;
}

void RequestStatisticsReset(SlotStatistics& statistics) {
    statistics.resetRequest.store(1, std::memory_order_relaxed);
}

}  // namespace vorix
