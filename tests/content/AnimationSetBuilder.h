/*
 * Turns points written in code into a filled content::AnimationSet. Point makes one laser point
 * from 16-bit values, a BuiltAnimation gathers frames with their timing and flags, and FillSet
 * clears the set and writes entry k into record k, so a test can address a record by its list
 * index.
 */
#pragma once
// Animation sets built point by point, without ILDA files, for the image tests.
#include <string>
#include <vector>

#include "content/AnimationSet.h"

namespace vorix::testing {

struct BuiltAnimation {
    std::vector<std::vector<LaserPoint>> frames;
    int32_t scanSpeed = 10;
    int32_t frameTime = 20;
    uint16_t flags = 0;
};

inline LaserPoint Point(uint16_t x, uint16_t y, uint16_t red, uint16_t green, uint16_t blue) {
    LaserPoint p;
    p.x = x;
    p.y = y;
    p.red = red;
    p.green = green;
    p.blue = blue;
    return p;
}

// Position k holds record k.
inline void FillSet(content::AnimationSet& set, const std::vector<BuiltAnimation>& animations) {
    set.Clear();
    for (size_t k = 0; k < animations.size(); ++k) {
        const int index = static_cast<int>(k);
        content::AnimationRecord& r = set.record(index);
        const BuiltAnimation& a = animations[k];
        r.frameCount = static_cast<int>(a.frames.size());
        for (size_t f = 0; f < a.frames.size(); ++f) {
            r.frames[f] = a.frames[f];
        }
        r.scanSpeed = a.scanSpeed;
        r.frameTime = a.frameTime;
        r.flags = a.flags;
        // Counted from zero: the second animation is anim1.ild, the name a size refusal is
        // expected to quote.
        r.sourceFile = "anim" + std::to_string(k) + ".ild";
        set.Recount(index);
        set.Append(index);
    }
}

}  // namespace vorix::testing
