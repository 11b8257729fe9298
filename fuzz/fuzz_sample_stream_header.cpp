// Any bytes as the start of a sample file must give a layout that agrees with itself: samples
// at 24 or 64, elements of 6 or 9 bytes (9 only in a type-3 header), and a length never below 0.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "sampler/SampleStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto layout = vorix::sampler::ReadSampleStreamLayout(data, size);
    if (layout) {
        if (layout->samplesOffset != 24 && layout->samplesOffset != 64) {
            std::abort();
        }
        if (layout->elementSize != 6 && !(layout->elementSize == 9 && layout->headerType == 3)) {
            std::abort();
        }
        if (vorix::sampler::SampleStreamLengthMs(size, layout->elementSize) < 0) {
            std::abort();
        }
    }
    return 0;
}
