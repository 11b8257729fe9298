#pragma once
// One projector's track of a frame show: its frames (coded in memory, or the offsets of a .VXS
// frame file read while playing), their start times, the 100 ms time index and the track's
// settings from the show file.
#include <cstdint>
#include <string>
#include <vector>

#include "content/VxsFile.h"

namespace vorix::content {

// Limits of a show track: frames, length (ms) and points per frame.
inline constexpr int32_t kMaxShowFrames = 100000;
inline constexpr int64_t kMaxShowLengthMs = 10000 * 1000;
inline constexpr int32_t kShowFramePoints = 5000;
// Start time bits: 0..29 the time in ms, 30 the frame is held in memory.
inline constexpr uint32_t kStartTimeMask = 0x3FFFFFFFu;
inline constexpr uint32_t kInMemoryBit = 0x40000000u;
inline constexpr int64_t kTimeIndexStepMs = 100;

struct ShowTimeline {
    std::string framePath;             // resolved
    std::string displayName;           // as the show file names it
    std::vector<uint8_t> memory;       // the in-memory FrameBlocks, one after the other
    std::vector<uint64_t> frameRefs;   // per frame: offset in memory, or in the .VXS file
    std::vector<uint32_t> startTimes;  // per frame, see kStartTimeMask and kInMemoryBit
    std::vector<int32_t> timeIndex;    // entry i: first frame starting at or after i * 100 ms
    int32_t timeIndexLength = 0;       // index of the last entry (0 when none)
    int64_t offsetMs = 0;
    int32_t scanSpeed = 0;  // points per second; 0 = each frame's own rate
    double framesPerSecond = 25.0;
    int64_t showLengthMs = 0;
    bool fromIlda = false;
    VxsFile vxs;                    // open while a .VXS track is loaded
    uint64_t vxsIndexPosition = 0;  // the end of the last frame's block

    int32_t frameCount() const { return static_cast<int32_t>(frameRefs.size()); }
    int64_t StartMs(int32_t frame) const { return startTimes[frame] & kStartTimeMask; }
    // Empties the track; its frames per second becomes fps.
    void Clear(double fps);
};

}  // namespace vorix::content
