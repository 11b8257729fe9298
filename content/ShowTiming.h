#pragma once
// When each frame of a show track plays: start times of frames read from ILDA files, the 100 ms
// time index, and the frame a projector shows at a given show time.
#include <cstdint>

#include "content/ShowTimeline.h"

namespace vorix::content {

// A frame of count points at rate points per second lasts count * 1000 / rate ms (0 when the
// rate is 0). The projector's scan speed, when not 0, is the rate of all its frames.
inline int32_t EffectiveRate(const ShowTimeline& timeline, int32_t frameRate) {
    return timeline.scanSpeed != 0 ? timeline.scanSpeed : frameRate;
}
int64_t FrameDurationMs(int64_t count, int32_t rate);

// Start times of the in-memory frames: i * 1000 / fps, or with fps 0 each frame's natural
// duration after the one before; then the time index and the show length. False (the track
// left as it was) when the show would last longer than kMaxShowLengthMs.
bool AssignIldaStartTimes(ShowTimeline& timeline);

// The time index from the start times; entry b names the first frame starting at or after
// b * 100 ms.
void BuildTimeIndex(ShowTimeline& timeline);

struct FrameChoice {
    int32_t frame = 0;
    int64_t waitMs = 0;  // how long before the frame's start time it was chosen
};

// The frame for projector time t (offset already added; negative counts as 0): the nearer of
// the frames around t, or the next one with the wait until it starts. The track has frames.
FrameChoice ChooseFrame(const ShowTimeline& timeline, int64_t t);

}  // namespace vorix::content
