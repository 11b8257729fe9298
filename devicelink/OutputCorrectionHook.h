#pragma once
// The seam through which the projector correction reaches outgoing samples. The correction
// itself belongs to a higher layer, which installs it here at start-up; until then (and in
// the device link's own tests) samples go out unchanged.
#include <cstdint>

#include "devicelink/ProjectorCorrection.h"
#include "devicelink/SampleRing.h"

namespace vorix {

// Corrects count samples of the ring in place, starting samplesBack samples before its read
// position and wrapping at the ring's end. Runs on the transport worker thread.
using OutputCorrection = void (*)(SampleRing& ring, uint32_t samplesBack, uint32_t count,
                                  const ProjectorCorrection& correction);

// Installs the correction used by every device; nullptr goes back to sending samples
// unchanged. Safe to call from any thread.
void SetOutputCorrection(OutputCorrection correction);

// Runs the installed correction, or leaves the samples untouched when none is installed.
// Takes no lock and never allocates of its own.
void ApplyOutputCorrection(SampleRing& ring, uint32_t samplesBack, uint32_t count,
                           const ProjectorCorrection& correction);

}  // namespace vorix
