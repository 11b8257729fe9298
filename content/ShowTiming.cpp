/*
 * Works out when frames start and which one is due at a given time. AssignIldaStartTimes fills the
 * start times and show length, then has BuildTimeIndex derive the coarse index from them.
 * ChooseFrame uses that index to begin its search near the wanted time, so the index must be
 * rebuilt whenever start times change.
 */
#include "content/ShowTiming.h"

#include <algorithm>
#include <cmath>

#include "content/FrameBlock.h"

namespace vorix::content {

int64_t FrameDurationMs(int64_t count, int32_t rate) {
    return rate > 0 ? count * 1000 / rate : 0;
}

bool AssignIldaStartTimes(ShowTimeline& timeline) {
    const int32_t frames = timeline.frameCount();
    if (frames == 0) {
        return true;
    }
    // Filled aside and moved in only after the length checks, so a refusal leaves the track
    // untouched.
    std::vector<uint32_t> starts(static_cast<size_t>(frames));
    double sum = 0.0;
    FrameBlockView last;
    for (int32_t i = 0; i < frames; ++i) {
        FrameBlockView view;
        const uint64_t at = timeline.frameRefs[static_cast<size_t>(i)];
        ViewFrameBlock(timeline.memory.data() + at, timeline.memory.size() - at, view);
        const int32_t rate = EffectiveRate(timeline, view.scanRate);
        double start = 0.0;
        if (timeline.framesPerSecond == 0.0) {
            start = sum;
            sum += rate > 0 ? static_cast<double>(view.pointCount) * 1000.0 / rate : 0.0;
        } else {
            start = i * 1000.0 / timeline.framesPerSecond;
        }
        // Written as a negated <= so that NaN is refused too. The limit of 10,000,000 ms also
        // keeps the cast below bit 30, which kInMemoryBit occupies.
        if (!(start <= static_cast<double>(kMaxShowLengthMs))) {
            return false;
        }
        starts[static_cast<size_t>(i)] = static_cast<uint32_t>(start) | kInMemoryBit;
        last = view;
    }
    // The last frame adds its natural duration even at a fixed frame rate: 600 points at 30000 per
    // second add 20 ms.
    const int64_t length =
        FrameDurationMs(last.pointCount, EffectiveRate(timeline, last.scanRate)) +
        (starts.back() & kStartTimeMask);
    if (length > kMaxShowLengthMs) {
        return false;
    }
    timeline.startTimes = std::move(starts);
    timeline.showLengthMs = length;
    BuildTimeIndex(timeline);
    return true;
}

void BuildTimeIndex(ShowTimeline& timeline) {
    timeline.timeIndex.clear();
    int64_t b = 0;
    for (int32_t j = 0; j < timeline.frameCount(); ++j) {
        const int64_t t = timeline.StartMs(j);
        // One frame can fill several entries, or none. Starts 0, 40, 120 and 350 give entries 0,
        // 2, 3, 3, and the last index is 3.
        while (b * kTimeIndexStepMs <= t) {
            timeline.timeIndex.push_back(j);
            ++b;
        }
    }
    timeline.timeIndexLength = b > 0 ? static_cast<int32_t>(b - 1) : 0;
}

FrameChoice ChooseFrame(const ShowTimeline& timeline, int64_t t) {
    t = std::max<int64_t>(t, 0);
    const int32_t last = timeline.frameCount() - 1;
    int32_t k = 0;
    if (!timeline.timeIndex.empty()) {
        // Times past the last entry use that entry, and the scan below goes on from there.
        const int64_t entry = std::min<int64_t>(t / kTimeIndexStepMs, timeline.timeIndexLength);
        k = timeline.timeIndex[static_cast<size_t>(entry)];
    }
    while (k < last && timeline.StartMs(k) < t) {
        ++k;
    }
    // With starts 0, 40 and 80, time 50 stops the scan at frame 2, but frame 1 is nearer (10
    // against 30 ms) and is chosen without a wait. At 60 the tie goes to frame 2 with a wait of
    // 20. Past the last start the right side is negative, so the last frame stays.
    if (k > 0 && t - timeline.StartMs(k - 1) < timeline.StartMs(k) - t) {
        return {k - 1, 0};
    }
    return {k, std::max<int64_t>(timeline.StartMs(k) - t, 0)};
}

}  // namespace vorix::content
