/*
 * Sends previewed frames to one device and notes in state_ whether one is still lit, so that
 * unticking and stopping blank the device only when needed.
 */
#include "content/PreviewOutput.h"

#include <algorithm>
#include <cstdint>

namespace vorix::content {

namespace {
constexpr uint32_t kPointsPerKiloPoint = 1000;
}

void PreviewOutput::SetEnabled(bool ticked) {
    if (enabled_ && !ticked && state_ == PreviewOutputState::kLit) {
        Darken();
    }
    enabled_ = ticked;
}

void PreviewOutput::Show(const LaserPoint* points, size_t count, int32_t scanSpeedKpps) {
    if (!enabled_) {
        return;
    }
    if (count == 0) {
        Darken();
        return;
    }
    // Multiplied in 64 bits and capped: 30 gives 30000, and 5000000 gives UINT32_MAX instead of
    // wrapping. Zero or less gives 0.
    const uint32_t rate =
        scanSpeedKpps > 0
            ? static_cast<uint32_t>(std::min<uint64_t>(
                  static_cast<uint64_t>(scanSpeedKpps) * kPointsPerKiloPoint, UINT32_MAX))
            : 0;
    output_.WriteFrame(device_, points, static_cast<uint32_t>(count), rate);
    state_ = PreviewOutputState::kLit;
}

void PreviewOutput::Stop() {
    if (state_ == PreviewOutputState::kLit) {
        Darken();
    }
}

void PreviewOutput::Darken() {
    output_.Blank(device_);
    state_ = PreviewOutputState::kDark;
}

}  // namespace vorix::content
