#pragma once
#include <cstdint>

namespace vorix {

// Per-device output correction applied to outgoing samples. Written by the window thread,
// read by the transport worker without a lock. The correction fields are added with the
// correction pages; until then the record carries only its bookkeeping.
struct ProjectorCorrection {
    uint32_t changedTime;  // millisecond time stamps kept at the end of the slot
    uint32_t loadedTime;
    uint8_t colourChannelCount;  // 3 or 6; 3 hides the intensity and user-colour controls
};

}  // namespace vorix
