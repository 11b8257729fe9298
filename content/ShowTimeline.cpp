/*
 * Empties a projector track so that the same object can take another one.
 */
#include "content/ShowTimeline.h"

namespace vorix::content {

void ShowTimeline::Clear(double fps) {
    framePath.clear();
    displayName.clear();
    memory.clear();
    // clear() alone keeps the capacity, which coded frames can make large.
    memory.shrink_to_fit();
    frameRefs.clear();
    startTimes.clear();
    timeIndex.clear();
    timeIndexLength = 0;
    offsetMs = 0;
    scanSpeed = 0;
    framesPerSecond = fps;
    showLengthMs = 0;
    fromIlda = false;
    vxs.Close();
    vxsIndexPosition = 0;
}

}  // namespace vorix::content
