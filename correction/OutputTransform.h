#pragma once
// The transform a projector's correction applies to the samples sent to it: geometry, colour
// mapping, then per colour blank shift, level and characteristic curve. Runs on the transport
// worker of the device; takes no lock and never allocates.
#include <cstdint>

#include "devicelink/PackedSample.h"
#include "devicelink/ProjectorCorrection.h"
#include "devicelink/SampleRing.h"

namespace vorix::correction {

// Samples per second the blank shift and its filter are reckoned in.
inline constexpr double kCorrectionSampleRate = 100000.0;
// The longest block corrected as one (the worker's blocks are 200 samples); longer ones are
// corrected in consecutive pieces of this length, each wrapping its blank shift on its own.
inline constexpr uint32_t kMaxCorrectedBlock = 4096;

// What the colour stages need besides the record: the program-wide level.
struct OutputLevels {
    double global = 1.0;
};

// Corrects count samples of the ring in place, starting samplesBack samples before its read
// position, positions wrapping at the ring's end. Reads GlobalMasterLevel of the device table.
// This is the function installed with SetOutputCorrection.
void ApplyOutputCorrection(SampleRing& ring, uint32_t samplesBack, uint32_t count,
                           const ProjectorCorrection& correction);

// The same on count consecutive samples, with the global level given (tests, preview,
// benchmarks).
void CorrectSamples(PackedSample* samples, uint32_t count, const ProjectorCorrection& correction,
                    OutputLevels levels);

// Which stages run; every stage is on in normal use, single ones are measured on their own.
enum StageMask : unsigned {
    kStageGeometry = 1u << 0,
    kStageMapping = 1u << 1,
    kStageBlankShift = 1u << 2,
    kStageLevelCurve = 1u << 3,
    kAllStages = 0xFu,
};
void CorrectSamplesStages(PackedSample* samples, uint32_t count,
                          const ProjectorCorrection& correction, OutputLevels levels,
                          unsigned stages);

}  // namespace vorix::correction
