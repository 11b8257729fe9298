// Any bytes as a .VXS frame file: an index that is taken has increasing offsets with room for a
// block header each, inside the frame area, and start times in order within the show limit.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "content/FrameBlock.h"
#include "content/ShowTimeline.h"
#include "content/VxsFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vorix::content;
    VxsIndex index;
    std::string problem;
    const VxsIndexResult result = ReadVxsIndex(
        size,
        [&](uint64_t offset, uint8_t* to, size_t n) {
            if (offset > size || n > size - offset) {
                return false;
            }
            std::copy_n(data + offset, n, to);
            return true;
        },
        index, problem);
    if (result != VxsIndexResult::kOk) {
        return 0;
    }
    if (index.indexPosition > size || index.offsets.size() != index.startTimes.size() ||
        index.offsets.size() > static_cast<size_t>(kMaxShowFrames)) {
        std::abort();
    }
    uint64_t free = index.headerBytes;
    for (size_t i = 0; i < index.offsets.size(); ++i) {
        if (index.offsets[i] < free || (i > 0 && index.startTimes[i] < index.startTimes[i - 1]) ||
            index.startTimes[i] > kMaxShowLengthMs) {
            std::abort();
        }
        free = index.offsets[i] + kFrameBlockHeaderBytes;
    }
    if (free > index.indexPosition) {
        std::abort();
    }
    return 0;
}
