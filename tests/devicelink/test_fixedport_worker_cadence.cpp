// What an idle transport worker sends on its own, counted at the device: empty stream packets
// every 20 ms in buffered streaming, keep-alives every 20 ms in plain streaming and in the boot
// loader, and an empty stream packet every 240 ms for a recording source. The worker sleeps
// between such packets; these tests hold it to the cadence all the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>

#include "devicelink/DeviceOpen.h"
#include "devicelink/Transport.h"
#include "platform/Clock.h"
#include "support/OpenedDevice.h"

namespace vorix::testing {
namespace {

enum class Kind { KeepAlive, EmptyStream };

struct CadenceCase {
    const char* name;
    uint32_t applicationDate;
    devsim::RunningFirmware firmware;
    uint32_t openOptions;
    bool recording;
    uint8_t outputMode;
    Kind kind;
    double periodMs;
    double windowMs;
};

void PrintTo(const CadenceCase& c, std::ostream* os) {
    *os << c.name;
}

uint64_t Count(const devsim::SimDeviceCounters& counters, Kind kind) {
    return kind == Kind::KeepAlive ? counters.keepAlives : counters.emptyStreamPackets;
}

class WorkerCadence : public OpenedDeviceTest, public ::testing::WithParamInterface<CadenceCase> {};

TEST_P(WorkerCadence, IdleWorkerKeepsItsPeriod) {
    const CadenceCase c = GetParam();
    devsim::SimDeviceConfig config = DeviceAt(95);
    config.applicationDate = c.applicationDate;
    config.firmware = c.firmware;
    ASSERT_NE(ServeAndOpen(config, c.openOptions), 0);
    ASSERT_EQ(slot().connection.outputMode.load(), c.outputMode);
    if (c.recording) {
        slot().connection.recordingFlag.store(1);
    }
    SleepMs(300);  // past the open and its blanking

    const devsim::SimDeviceCounters before = counters();
    const double t0 = NowMs();
    SleepMs(static_cast<uint32_t>(c.windowMs));
    const devsim::SimDeviceCounters after = counters();
    const double t1 = NowMs();

    const double expected = (t1 - t0) / c.periodMs;
    const double sent = static_cast<double>(Count(after, c.kind) - Count(before, c.kind));
    EXPECT_NEAR(sent, expected, std::max(1.0, 0.15 * expected));
    const Kind other = c.kind == Kind::KeepAlive ? Kind::EmptyStream : Kind::KeepAlive;
    EXPECT_EQ(Count(after, other), Count(before, other));
    EXPECT_EQ(after.streamFragments, before.streamFragments);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, WorkerCadence,
    ::testing::Values(
        CadenceCase{"BufferedStreaming", 2018100100, devsim::RunningFirmware::Application, 0, false,
                    kOutputNetworkStreaming, Kind::EmptyStream, 20, 1000},
        CadenceCase{"PlainStreaming", 2013011200, devsim::RunningFirmware::Application, 0, false,
                    kOutputNetworkStreaming, Kind::KeepAlive, 20, 1000},
        CadenceCase{"BootLoader", 2018100100, devsim::RunningFirmware::BootLoader, 0, false,
                    kOutputBootLoader, Kind::KeepAlive, 20, 1000},
        CadenceCase{"RecordingSource", 2018100100, devsim::RunningFirmware::Application,
                    open_options::kRecordingSource, true, kOutputRecordingSource, Kind::EmptyStream,
                    240, 1200}),
    [](const ::testing::TestParamInfo<CadenceCase>& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace vorix::testing
