#pragma once
// What a stopped simulated device plays once its play-out caught up: a complete buffer the
// device took as its next frame starts when the pass of the frame playing ends, so a frame
// confirmed as received may still wait behind up to one pass of the one before.
#include <chrono>
#include <thread>

#include "devsim/SimDevice.h"

namespace vorix::testing {

// The frame playing once done(frame) holds or boundMs passed, whichever comes first.
template <class Done>
const devsim::DecodedFrame& FrameOncePlayedOut(devsim::SimDevice& device, Done done,
                                               int boundMs = 3000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    while (!done(device.player().LastPlayedFrame()) && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return device.player().LastPlayedFrame();
}

// A frame of one point with every colour off: the blank frame.
inline bool IsBlankFrame(const devsim::DecodedFrame& frame) {
    return frame.points.size() == 1 &&
           (frame.points[0].red | frame.points[0].green | frame.points[0].blue) == 0;
}

}  // namespace vorix::testing
