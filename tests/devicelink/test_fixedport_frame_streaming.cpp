// Frames written with WriteFrame arrive at a simulated device decoded point for point.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "devicelink/DeviceClose.h"
#include "devicelink/DeviceLink.h"
#include "devicelink/DeviceOpen.h"
#include "devicelink/FrameOutput.h"
#include "devicelink/Transport.h"
#include "devsim/SimHost.h"
#include "platform/Clock.h"
#include "platform/NetInterfaces.h"

namespace vorix {
namespace {

// What survives the trip: 12-bit inverted coordinates and colours at the device's depth.
struct Reduced {
    uint16_t x, y, r, g, b;
    bool operator==(const Reduced&) const = default;
};
Reduced Reduce(const LaserPoint& p, uint8_t kind) {
    const uint16_t divisor = kind == 2 ? 256 : 512;
    return {static_cast<uint16_t>((65535 - p.x) >> 4), static_cast<uint16_t>((65535 - p.y) >> 4),
            static_cast<uint16_t>(p.red / divisor), static_cast<uint16_t>(p.green / divisor),
            static_cast<uint16_t>(p.blue / divisor)};
}

std::vector<LaserPoint> Figure(int count, int seed) {
    std::vector<LaserPoint> points(count);
    for (int i = 0; i < count; ++i) {
        const double angle = 6.2831853 * i / count;
        points[i].x = static_cast<uint16_t>(32768 + 20000 * std::cos(angle * (seed + 1)));
        points[i].y = static_cast<uint16_t>(32768 + 20000 * std::sin(angle * 2));
        points[i].red = static_cast<uint16_t>((i / 50) % 2 ? 65535 : 0);
        points[i].green = static_cast<uint16_t>(i * 37 % 65536);
        points[i].blue = static_cast<uint16_t>(seed * 9000);
    }
    return points;
}

struct Case {
    const char* name;
    uint8_t hardwareKind;
    uint32_t applicationDate;  // after 2013122500 the device tracks buffered play-out
    double loss;               // share of datagrams lost in each direction
};

class FrameStreaming : public ::testing::TestWithParam<Case> {};

TEST_P(FrameStreaming, LatestFrameArrivesDecodedPointForPoint) {
    const Case c = GetParam();
    InitDeviceLink();
    devsim::SimDeviceConfig config = devsim::DefaultDeviceConfig(1);
    config.address = *ParseIpv4("127.0.0.2");
    config.hardwareKind = c.hardwareKind;
    config.applicationDate = c.applicationDate;
    devsim::SimHost host({config});
    std::string error;
    ASSERT_TRUE(host.Start(error)) << error;

    DeviceInfo record{};
    record.address = config.address;
    const DeviceHandle handle = OpenDevice(record, 0, 0);
    ASSERT_NE(handle, 0);
    const DeviceSlot& slot = Devices().slots[handle - 1];
    EXPECT_EQ(slot.frames.streamMode, c.applicationDate > 2013122500 ? 1 : 0);
    host.faults(0).SetDropIn(c.loss);
    host.faults(0).SetDropOut(c.loss);

    // Several frames in a row: only the last one has to be what the device ends up playing.
    std::vector<LaserPoint> last;
    for (int frame = 0; frame < 5; ++frame) {
        last = Figure(1500 + 100 * frame, frame);  // several fragments each
        ASSERT_EQ(WriteFrame(handle, last.data(), static_cast<uint32_t>(last.size()), 30000, 0),
                  last.size());
    }
    int done = 0;
    for (int wait = 0; wait < 50 && !done; ++wait) {
        WaitFrameDone(handle, 100, nullptr, &done);
    }
    EXPECT_EQ(done, 1);
    // Fragments lost on the way are sent again until the device holds them all.
    for (int i = 0; i < 100 && slot.frames.workerFlags & worker_flags::kFragmentsUnacknowledged;
         ++i) {
        SleepMs(10);
    }
    SleepMs(100);  // the device takes the new buffer over at the end of its current pass
    host.faults(0).SetDropIn(0);
    host.faults(0).SetDropOut(0);
    // Closed without blanking, so that the frame under test stays the one the device plays.
    CloseDevice(handle, close_options::kNoBlanking | close_options::kNoControlRecord);
    host.Stop();

    const devsim::DecodedFrame& played = host.stoppedDevice(0).player().LastPlayedFrame();
    ASSERT_EQ(played.points.size(), last.size());
    for (size_t i = 0; i < last.size(); ++i) {
        ASSERT_EQ(Reduce(played.points[i], c.hardwareKind), Reduce(last[i], c.hardwareKind))
            << "point " << i;
    }
    EXPECT_EQ(played.pointPeriod, (c.hardwareKind == 2 ? 28000000u : 24000000u) / 30000u);
}

INSTANTIATE_TEST_SUITE_P(KindsModesAndLoss, FrameStreaming,
                         ::testing::Values(Case{"Kind1Plain", 1, 2013011200, 0.0},
                                           Case{"Kind2Buffered", 2, 2018100100, 0.0},
                                           Case{"Kind1BufferedLossy", 1, 2018100100, 0.1},
                                           Case{"Kind2PlainLossy", 2, 2013011200, 0.1}),
                         [](const ::testing::TestParamInfo<Case>& test) {
                             return std::string(test.param.name);
                         });

}  // namespace
}  // namespace vorix
