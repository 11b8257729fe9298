// Any bytes as an SD card animation image ("Load SD Card"): a frame is taken only from an image
// within the SD card limit, and its points lie inside the bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "content/AnimationImageFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vorix::content;
    const SdImageFrame frame = ParseSdImage(data, size);
    if (frame.read != frame.refusal.empty()) {
        std::abort();
    }
    if (frame.read && (size > kSdImageLimit || frame.points.size() * 6 > size)) {
        std::abort();
    }
    for (const auto& point : frame.points) {
        if ((point.x & 0x0F) != 0 || (point.y & 0x0F) != 0) {
            std::abort();  // 12-bit coordinates times 16
        }
    }
    return 0;
}
