// WaitFrameDone against an opened simulated device: a plain-mode frame is done once all its
// fragments went out, a buffered-mode frame once the device plays it; until then the status is
// the points remaining in what the device plays, as its last request reply said.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "devicelink/CommandResults.h"
#include "devicelink/FrameOutput.h"
#include "devicelink/MemoryCommands.h"
#include "devicelink/Transport.h"
#include "platform/Clock.h"
#include "support/OpenedDevice.h"
#include "support/PlayOut.h"

namespace vorix::testing {
namespace {

// Points far apart, so that every point needs its absolute position: many fragments.
std::vector<LaserPoint> Scattered(int count) {
    std::vector<LaserPoint> points(count);
    uint32_t state = 12345;
    for (LaserPoint& point : points) {
        state = state * 1103515245u + 12345u;
        point.x = static_cast<uint16_t>(state >> 8);
        point.y = static_cast<uint16_t>(state >> 16);
        point.green = static_cast<uint16_t>(state);
    }
    return points;
}

// Waits for the last frame to be done for up to timeoutMs in 100 ms steps.
bool WaitDone(DeviceHandle device, int timeoutMs, uint16_t& status) {
    int done = 0;
    for (int waited = 0; waited < timeoutMs && !done; waited += 100) {
        WaitFrameDone(device, 100, &status, &done);
    }
    return done == 1;
}

using FrameDone = OpenedDeviceTest;

TEST_F(FrameDone, PlainFrameIsDoneOnceAllFragmentsWentOut) {
    devsim::SimDeviceConfig config = DeviceAt(93);
    config.applicationDate = 2013011200;  // no play-out tracking
    const DeviceHandle device = ServeAndOpen(config, 0);
    ASSERT_NE(device, 0);
    ASSERT_EQ(slot().frames.streamMode.load(), kStreamPlainFrames);
    uint16_t status = 1;
    ASSERT_TRUE(WaitDone(device, 1000, status));  // the blanking of the open

    const uint64_t buffersBefore = counters().completeBuffers;
    const std::vector<LaserPoint> frame = Scattered(3000);  // about 19 fragments, one per tick
    ASSERT_EQ(WriteFrame(device, frame.data(), 3000, 30000, 0), 3000u);
    int done = 1;
    EXPECT_EQ(WaitFrameDone(device, 0, &status, &done), kWaitHandleValid);
    EXPECT_EQ(done, 0) << "done before the fragments went out";

    status = 1;
    ASSERT_TRUE(WaitDone(device, 10000, status));
    EXPECT_EQ(status, 0);
    EXPECT_GE(WaitFor([&] { return counters().completeBuffers > buffersBefore; }, 10000), 0)
        << "done, but the device never held the whole frame";
    StopAll();
    // The device switches to it when the pass of the blank point ends.
    EXPECT_EQ(FrameOncePlayedOut(stoppedDevice(),
                                 [&](const devsim::DecodedFrame& played) {
                                     return played.points.size() == frame.size();
                                 })
                  .points.size(),
              frame.size());
}

TEST_F(FrameDone, BufferedFrameIsDoneWhenTheDevicePlaysIt) {
    const DeviceHandle device = ServeAndOpen(DeviceAt(94), 0);
    ASSERT_NE(device, 0);
    ASSERT_EQ(slot().frames.streamMode.load(), kStreamBufferedFrames);

    // A: one pass takes a second.
    std::vector<LaserPoint> slow(1000);
    for (size_t i = 0; i < slow.size(); ++i) {
        slow[i].x = static_cast<uint16_t>(0x4000 + i * 16);
    }
    ASSERT_EQ(WriteFrame(device, slow.data(), 1000, 1000, 0), 1000u);
    uint16_t status = 1;
    ASSERT_TRUE(WaitDone(device, 2000, status));
    const double slowPlays = NowMs();
    EXPECT_EQ(status, 0);

    // A request reply brings the points remaining in A.
    SleepMs(200);
    uint8_t word[4];
    ASSERT_EQ(ReadMemory(device - 1, slot().device.info.ramAddress, word, sizeof word, 2),
              kCommandOk);
    const double expectedRemaining = 1000.0 - (NowMs() - slowPlays);

    // B waits until A's pass ends.
    const std::vector<LaserPoint> next = Scattered(500);
    ASSERT_EQ(WriteFrame(device, next.data(), 500, 30000, 0), 500u);
    int done = 1;
    EXPECT_EQ(WaitFrameDone(device, 0, &status, &done), kWaitHandleValid);
    EXPECT_EQ(done, 0);
    EXPECT_NEAR(status, expectedRemaining, 120.0);

    ASSERT_TRUE(WaitDone(device, 3000, status));
    const double nextPlays = NowMs() - slowPlays;
    EXPECT_EQ(status, 0);
    EXPECT_GE(nextPlays, 850.0) << "done before the device could have switched";
    EXPECT_LE(nextPlays, 1300.0);
    StopAll();
    EXPECT_EQ(stoppedDevice().player().LastPlayedFrame().points.size(), next.size());
}

}  // namespace
}  // namespace vorix::testing
