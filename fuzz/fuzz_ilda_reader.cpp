// Any bytes as an ILDA file, read for a show track and for an animation: frames within their
// limits, every show frame decodes to its point count, at most 32 animation frames.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "content/FrameBlock.h"
#include "content/IldaReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vorix::content;
    // One memory file serves all runs. Truncating it first removes the tail of a longer earlier
    // input, which would otherwise be read as part of this one.
    static const int fd = memfd_create("ilda", 0);
    if (fd < 0 || ftruncate(fd, 0) != 0 ||
        pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) {
        return 0;
    }
    // The readers take a path, and this one leads back to the memory file, so nothing is written
    // to disk.
    const std::string path = "/proc/self/fd/" + std::to_string(fd);

    ShowTimeline timeline;
    const IldaReport show = ReadIlda(timeline, path);
    if (timeline.frameCount() > show.frames || timeline.frameCount() > kMaxShowFrames ||
        show.messages.size() > 1) {
        std::abort();
    }
    static std::vector<vorix::LaserPoint> points(kShowFramePoints);
    for (int32_t i = 0; i < timeline.frameCount(); ++i) {
        const uint64_t at = timeline.frameRefs[static_cast<size_t>(i)];
        FrameBlockView view;
        // The offset is compared first so that the remaining length cannot wrap. An offset equal
        // to the size passes on with zero bytes left, which ViewFrameBlock must refuse.
        if (at > timeline.memory.size() ||
            !ViewFrameBlock(timeline.memory.data() + at, timeline.memory.size() - at, view) ||
            view.pointCount < 1 ||
            DecodeFrameBlock(view, points.data(), points.size()) != view.pointCount) {
            std::abort();
        }
    }

    AnimationRecord record;
    const IldaReport animation = ReadIlda(path, record, PaletteMode::kTableA);
    // The report may count more frames than the record keeps, but never fewer.
    if (record.frameCount > kAnimationFrames || animation.frames < record.frameCount) {
        std::abort();
    }
    for (int i = 0; i < record.frameCount; ++i) {
        const size_t n = record.frames[static_cast<size_t>(i)].size();
        // An empty frame among the kept ones is a failure too.
        if (n < 1 || n > kIldaWorkAreaBytes / 6) {
            std::abort();
        }
    }
    return 0;
}
