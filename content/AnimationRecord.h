#pragma once
// The frames of a device animation as the ILDA reader fills them: at most 32, each its own
// array of points.
#include <array>
#include <vector>

#include "devicelink/LaserPoint.h"

namespace vorix::content {

inline constexpr int kAnimationFrames = 32;

struct AnimationRecord {
    int frameCount = 0;
    std::array<std::vector<LaserPoint>, kAnimationFrames> frames;
};

}  // namespace vorix::content
