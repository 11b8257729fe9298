/*
 * Passes outgoing samples to one process-wide function pointer, loaded once per call so that the
 * null test and the call use the same value even if another thread swaps it meanwhile.
 */
#include "devicelink/OutputCorrectionHook.h"

#include <atomic>

namespace vorix {
namespace {

std::atomic<OutputCorrection> installedCorrection{nullptr};

}  // namespace

void SetOutputCorrection(OutputCorrection correction) {
    installedCorrection.store(correction, std::memory_order_release);
}

void ApplyOutputCorrection(SampleRing& ring, uint32_t samplesBack, uint32_t count,
                           const ProjectorCorrection& correction) {
    const OutputCorrection apply = installedCorrection.load(std::memory_order_acquire);
    if (apply != nullptr) {
        apply(ring, samplesBack, count, correction);
    }
}

}  // namespace vorix
