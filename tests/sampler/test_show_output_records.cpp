#include <gtest/gtest.h>

#include "sampler/ShowOutputControl.h"

namespace vorix::sampler {
namespace {

// The records that switch a device into and out of show sample output, field by field.
TEST(ShowOutputRecords, StartAndStopFields) {
    ControlRecord start;
    start.sampleMode = 2;     // 34
    start.dmxInput = 0x200D;  // 36
    start.field38 = start.field40 = start.field42 = 1;
    start.dmxAuxSize = 0xFFFF;  // 12 = -1
    EXPECT_EQ(StartShowOutputRecord(), start);

    ControlRecord monitoring;
    monitoring.sampleMode = 1;
    monitoring.field38 = monitoring.field40 = monitoring.field42 = 1;
    ControlRecord off;
    off.networkMode = 1;  // 0
    off.sampleMode = 0;
    const std::array<ControlRecord, 2> stop = StopShowOutputRecords();
    EXPECT_EQ(stop[0], monitoring);
    EXPECT_EQ(stop[1], off);
}

}  // namespace
}  // namespace vorix::sampler
