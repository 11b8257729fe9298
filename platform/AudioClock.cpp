/*
 * Turns sparse core readings into a steady position: a changed reading becomes the anchor, and
 * Playing adds the time passed since then. Reset goes through Hold and Hold through Start, so
 * setting a position also clears the state of the previous run.
 */
#include "platform/AudioClock.h"

#include <algorithm>

namespace vorix {

void AudioClock::Reset(double lengthMs) {
    length_ = std::max(0.0, lengthMs);
    Hold(0);
}

void AudioClock::Hold(double positionMs) {
    position_ = Clamp(positionMs);
    Start();
}

void AudioClock::Start() {
    lastCore_ = position_;
    seen_ = false;
    moving_ = false;
    draining_ = false;
    ended_ = false;
}

double AudioClock::Playing(std::optional<double> coreMs, uint64_t nowUs) {
    if (coreMs) {
        if (!seen_ || *coreMs != lastCore_) {
            moving_ = moving_ || *coreMs != lastCore_;
            anchorMs_ = *coreMs;
            anchorUs_ = nowUs;
        }
        lastCore_ = *coreMs;
        seen_ = true;
    }
    if (moving_) {
        // An anchor of 200 ms seen 7000 us ago gives 207; from 100000 us on it stays at 300. nowUs
        // must not run backwards, or the unsigned difference wraps.
        const uint64_t carriedUs = std::min(nowUs - anchorUs_, kMaxCarryUs);
        const double estimate = anchorMs_ + static_cast<double>(carriedUs) / 1000.0;
        position_ = std::max(position_, Clamp(estimate));
    }
    // Equal readings leave anchorUs_ alone, so a repeated value counts as quiet.
    const bool stalled = !seen_ || nowUs - anchorUs_ >= kEndQuietUs;
    if (draining_ && (stalled || (length_ > 0 && position_ + 1.0 >= length_))) {
        ended_ = true;
        position_ = std::max(position_, length_);
    }
    return position_;
}

double AudioClock::Clamp(double ms) const {
    const double low = std::max(0.0, ms);
    return length_ > 0 ? std::min(low, length_) : low;
}

}  // namespace vorix
