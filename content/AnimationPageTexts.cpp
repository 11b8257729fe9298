/*
 * Turns one animation's record and the set's totals into display text. Both public functions send
 * each line through Line and only read the data they are given.
 */
#include "content/AnimationPageTexts.h"

#include <cstdio>

namespace vorix::content {
namespace {

// A format with one %lld leaves b unused, which printf allows; text beyond 95 characters is cut.
std::string Line(const char* format, long long a, long long b) {
    char text[96];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

}  // namespace

std::array<std::string, 3> AnimationLabels(const AnimationRecord& record) {
    return {Line("Number of Frames: %lld", record.frameCount, 0),
            Line("Time per Frame: %lldms", record.frameTime, 0),
            Line("Scan Speed: %lldkpps", record.scanSpeed, 0)};
}

std::string AnimationMemoText(const AnimationSet& set, const AnimationRecord& record, int frame) {
    // This record's resolution also sets the bytes of the whole-set line: at k12x8, 100 points
    // count as 400 bytes.
    const long long perPoint = BytesPerPoint(ResolutionOf(record.flags));
    const long long framePoints =
        frame >= 0 && frame < record.frameCount
            ? static_cast<long long>(record.frames[static_cast<size_t>(frame)].size())
            : 0;
    return Line("Frame %lld/%lld\r\n", frame + 1LL, record.frameCount) +
           Line("Frame Size: %lld points, %lld bytes\r\n", framePoints, framePoints * perPoint) +
           Line("Animation Size: %lld points, %lld bytes\r\n", record.totalPoints,
                record.totalPoints * perPoint) +
           Line("Animations Total Size: %lld points, %lld bytes\r\n", set.totalPoints(),
                set.totalPoints() * perPoint);
}

}  // namespace vorix::content
