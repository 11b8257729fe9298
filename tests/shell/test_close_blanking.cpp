// Which devices the window darkens when it closes: those the program may have lit, the same
// devices the open blanks.
#include "shell/CloseBlanking.h"

#include <gtest/gtest.h>

#include "devicelink/DeviceState.h"
#include "devicelink/Transport.h"

namespace vorix::shell {
namespace {

// The first three rows are blanked. Each of the other six differs from the first or second in a
// single field, so a failure points to the one condition that no longer holds.
TEST(CloseBlanking, OnlyStreamedApplicationDevicesOutsideTheBridgeStates) {
    struct Case {
        const char* what;
        OutputAtClose output;
        bool blanked;
    };
    // kStateSampler does not rule a device out, while the two bridge states do: the sampler row
    // and the bridge transmitter row have the same output, and only the sampler row is blanked.
    const Case cases[] = {
        {"network streaming", {true, kOutputNetworkStreaming, kStateNetwork}, true},
        {"batch streaming", {true, kOutputBatchStreaming, kStateNetwork}, true},
        {"sampler state, streaming", {true, kOutputNetworkStreaming, kStateSampler}, true},
        {"requests only", {true, kOutputRequestsOnly, kStateNetwork}, false},
        {"boot loader output", {true, kOutputBootLoader, kStateNetwork}, false},
        {"recording source", {true, kOutputRecordingSource, kStateNetwork}, false},
        {"boot loader running", {false, kOutputNetworkStreaming, kStateNetwork}, false},
        {"bridge transmitter", {true, kOutputNetworkStreaming, kStateIldaBridgeTransmitter}, false},
        {"bridge receiver", {true, kOutputBatchStreaming, kStateIldaBridgeReceiver}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MayHaveLit(c.output), c.blanked) << c.what;
    }
}

// No device is opened here, so the first call must come back with an empty result and the second
// with false.
TEST(CloseBlanking, NothingOpenNothingBlanked) {
    EXPECT_TRUE(DarkenLitDevices().empty());
    EXPECT_FALSE(BlankAndWait(1, 10)) << "a handle that is not open takes no blank";
}

}  // namespace
}  // namespace vorix::shell
