#pragma once
// The device's stand-alone animation player, as far as it reads its animation area: the header,
// the animation and frame tables and each frame's points in the animation's resolution, colour
// indices through the image's own palette. What it would play, for tests to compare with the
// frames the computer meant.
#include <cstdint>
#include <string>
#include <vector>

#include "devicelink/LaserPoint.h"
#include "devsim/DeviceMemory.h"

namespace vorix::devsim {

// Behind DataSet copy A, up to copy B.
inline constexpr uint32_t kAnimationAreaStart = 0x08020800;
inline constexpr uint32_t kAnimationAreaBytes = 389120;

struct StoredAnimation {
    uint16_t dmxValue = 0;
    uint16_t divider = 0;
    uint16_t frameTime = 0;
    uint16_t flags = 0;
    // Points as played: X and Y scaled up from 12 or 8 bits, colours from 8 bits (high byte).
    std::vector<std::vector<LaserPoint>> frames;
};

struct StoredAnimations {
    bool valid = false;   // the area holds an image the player accepts
    std::string problem;  // why not, when not
    std::vector<StoredAnimation> animations;
    size_t frameCount() const;
};

// Reads the area from the device's flash (an erased area is no image).
StoredAnimations ReadStoredAnimations(const DeviceMemory& memory);
// The same over bytes laid out as the area.
StoredAnimations DecodeStoredAnimations(const uint8_t* area, size_t length);

}  // namespace vorix::devsim
