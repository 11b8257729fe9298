/*
 * Turns an animation set into one flash image, has it written to the device and puts the result
 * into words for the page. The size is checked before the device is involved. After that, the
 * result code and the step reported by the write together select the text, which goes to the memo
 * with a line end and, for failures, to the box without one.
 */
#include "maintenance/AnimationsToDevice.h"

#include <cstdio>

#include "content/AnimationImage.h"
#include "devicelink/CommandResults.h"
#include "maintenance/FirmwareFlash.h"

namespace vorix::maintenance {

AnimationWriteOutcome WriteAnimationsToDevice(content::AnimationSet& set, FlashRunClock& clock,
                                              DeviceHandle dev,
                                              const AnimationAreaProgress& progress) {
    // Ties the limit used for the refusal here to the size WriteAnimationArea enforces, so
    // changing only one of them stops the build.
    static_assert(content::kImageDeviceLimit == kAnimationAreaSize);
    const content::AnimationImage image = content::BuildAnimationImage(set, content::kWholeSet);
    AnimationWriteOutcome outcome;
    outcome.imageBytes = image.bytes.size();
    const std::string refusal = content::ImageSizeRefusal(image, content::kImageDeviceLimit);
    if (!refusal.empty()) {
        outcome.result = kAnimationTooLong;
        outcome.memo = refusal + "\r\n";
        outcome.box = refusal;
        return outcome;
    }
    AnimationAreaStep step = AnimationAreaStep::kNone;
    outcome.result =
        WriteAnimationArea(clock, dev, image.bytes.data(), image.bytes.size(), progress, &step);
    char text[200];
    if (outcome.result == kCommandOk) {
        std::snprintf(text, sizeof text, "%d animations written to the device (%zu bytes).\r\n",
                      set.count(), image.bytes.size());
        outcome.memo = text;
        return outcome;
    }
    // Has to come before the step test: this refusal also leaves step at kNone and would otherwise
    // be reported as an unavailable device.
    if (outcome.result == kFlashUnsupportedKind) {
        outcome.memo = std::string(kUnsupportedKindText) + "\r\n";
        outcome.box = kUnsupportedKindText;
        return outcome;
    }
    // A step other than kNone means a device operation failed, so its name and code are shown.
    if (step != AnimationAreaStep::kNone) {
        std::snprintf(text, sizeof text, "Writing the animations failed: %s returned %d.",
                      AnimationAreaStepName(step), outcome.result);
    } else if (outcome.result == kAnimationNoMemory) {
        std::snprintf(text, sizeof text,
                      "Writing the animations failed: no memory for the work buffer (%d).",
                      outcome.result);
    } else {
        std::snprintf(text, sizeof text,
                      "Writing the animations failed: the device is not available (%d).",
                      outcome.result);
    }
    outcome.memo = std::string(text) + "\r\n";
    outcome.box = text;
    return outcome;
}

}  // namespace vorix::maintenance
