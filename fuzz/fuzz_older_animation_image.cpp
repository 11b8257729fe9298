// Any bytes as an older animation image ("Load from file"): what is taken has 1 to 64
// animations of at most 32 frames, dividers that give a scan speed of at least 1 kpps, and no
// more points than the bytes could hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "content/AnimationImageFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vorix::content;
    const OlderImage image = ParseOlderImage(data, size);
    if (!image.refusal.empty()) {
        if (!image.animations.empty()) {
            std::abort();
        }
        return 0;
    }
    if (image.animations.empty() || image.animations.size() > kAnimationSlots) {
        std::abort();
    }
    for (const OlderImageAnimation& a : image.animations) {
        if (a.frames.size() > kAnimationFrames || a.divider == 0 || a.divider > 28000) {
            std::abort();
        }
        for (const auto& frame : a.frames) {
            if (frame.size() * 6 > size) {
                std::abort();
            }
        }
    }
    return 0;
}
