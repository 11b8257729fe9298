#pragma once
// One device animation: the frames as the ILDA reader fills them (at most 32, each its own
// array of points) and the settings it is played with.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "devicelink/LaserPoint.h"

namespace vorix::content {

inline constexpr int kAnimationFrames = 32;

// Flags: bits 0-1 playback mode, bits 2-3 point resolution, bits 4-15 kept as they are.
inline constexpr uint16_t kPlaybackModeMask = 0x0003;
inline constexpr uint16_t kResolutionMask = 0x000C;
inline constexpr int kResolutionShift = 2;

enum class PlaybackMode : uint8_t { kCycle = 0, kPingPong = 1 };
// Point resolution of an animation's image: coordinate bits / colour bits.
enum class PointResolution : uint8_t { k12x24 = 0, k8x24 = 1, k12x8 = 2, k8x8 = 3 };

struct AnimationRecord {
    int frameCount = 0;  // 0: the record is free
    std::array<std::vector<LaserPoint>, kAnimationFrames> frames;
    int32_t scanSpeed = 10;  // kilo-points per second
    int32_t totalPoints = 0;
    int32_t frameTime = 20;  // ms
    uint16_t flags = 0;
    uint16_t dmxValue = 0;     // set when an image is built
    std::string sourceFile;    // the ILDA file, written to the .acf file
    uint16_t paletteMode = 0;  // the load mode it was stored with
};

inline PointResolution ResolutionOf(uint16_t flags) {
    return static_cast<PointResolution>((flags & kResolutionMask) >> kResolutionShift);
}

// Bytes one point takes in an image at each resolution: 6, 5, 4, 3.
inline int BytesPerPoint(PointResolution resolution) {
    return 6 - static_cast<int>(resolution);
}

}  // namespace vorix::content
