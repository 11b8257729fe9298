#pragma once
// "Write to device" of the ILDA page: the whole animation image into the selected device's
// animation area, with the outcome as the page shows it.
#include <string>

#include "content/AnimationSet.h"
#include "devicelink/DeviceTable.h"
#include "maintenance/AnimationArea.h"
#include "maintenance/FlashRunPorts.h"

namespace vorix::maintenance {

struct AnimationWriteOutcome {
    int result = 0;    // of WriteAnimationArea; kAnimationTooLong when refused by size
    std::string memo;  // the text of Memo_ILDA afterwards
    std::string box;   // when not empty: a box captioned "Error" (one, whatever failed)
    size_t imageBytes = 0;
};

// Builds the whole image (the DMX values go into the records), refuses it over the device's
// limit or the point working area (nothing sent), and writes it. Hardware kind 1 is refused
// with the flash run's text. progress is told bytes programmed of the bytes planned.
AnimationWriteOutcome WriteAnimationsToDevice(content::AnimationSet& set, FlashRunClock& clock,
                                              DeviceHandle dev,
                                              const AnimationAreaProgress& progress = {});

}  // namespace vorix::maintenance
