#pragma once
// Writing the device's built-in animation data into the flash between its two DataSet copies,
// while the device stays in its application.
#include <cstddef>
#include <cstdint>
#include <functional>

#include "devicelink/DeviceTable.h"
#include "maintenance/FlashRunPorts.h"

namespace vorix::maintenance {

// The animation area: behind copy A up to copy B.
inline constexpr uint32_t kAnimationAreaAddress = 0x08020800;
inline constexpr size_t kAnimationAreaSize = 389120;

// Results besides 0 (written) and the failing device operation's result.
inline constexpr int kAnimationNoMemory = 1;
inline constexpr int kAnimationTooLong = 11;  // more than the area holds: nothing sent

// Writes length bytes of data into the animation area (sectors 5, 6 and 7, each erased and
// programmed in turn; 7, 6, 5 when copy A is the newer copy), with both DataSet regions written
// back as the newer valid copy the device held just before (as read when neither is valid); the
// device is switched to network mode for it and back to its DIP switches afterwards. Returns 0,
// kAnimationNoMemory, kAnimationTooLong, kFlashUnsupportedKind (hardware kind 1: nothing sent),
// kFlashReadFailed (a copy could not be read: nothing written), or the result of the failing
// FlashUnlock, ErasePage, ProgramFlash or FlashLock.
int WriteAnimationArea(FlashRunClock& clock, DeviceHandle dev, const uint8_t* data, size_t length);

// The device operation a write ended on.
enum class AnimationAreaStep : uint8_t {
    kNone,  // written, or refused before anything was sent
    kReadCopies,
    kFlashUnlock,
    kErasePage,
    kProgramFlash,
    kFlashLock
};
const char* AnimationAreaStepName(AnimationAreaStep step);

// Told bytes programmed of the bytes planned (the three sectors) after each sector.
using AnimationAreaProgress = std::function<void(uint64_t programmed, uint64_t planned)>;

// As above, telling progress and the operation the write ended on (when not null).
int WriteAnimationArea(FlashRunClock& clock, DeviceHandle dev, const uint8_t* data, size_t length,
                       const AnimationAreaProgress& progress, AnimationAreaStep* failedStep);

}  // namespace vorix::maintenance
