// DMX output values reach an opened device through the transport worker: promptly, only when
// they changed, and never closer together than 20 ms, the latest values winning.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include "devicelink/CommandResults.h"
#include "devicelink/DmxOutput.h"
#include "platform/Clock.h"
#include "support/OpenedDevice.h"

namespace vorix::testing {
namespace {

using Values = std::array<uint8_t, 513>;

Values Pattern(uint8_t seed) {
    Values values{};
    for (size_t i = 1; i < values.size(); ++i) {
        values[i] = static_cast<uint8_t>(i * 7 + seed);
    }
    return values;
}

// Under the sanitizers delivery is slowed down too much for the upper bounds on delays.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr bool kSlowedDown = true;
#else
constexpr bool kSlowedDown = false;
#endif

using DmxOutputPacing = OpenedDeviceTest;

TEST_F(DmxOutputPacing, ChangesGoOutPromptlyOnceAndAtLeastTwentyMsApart) {
    const DeviceHandle device = ServeAndOpen(DeviceAt(90), 0);
    ASSERT_NE(device, 0);
    SleepMs(50);  // the blanking of the open is through
    auto writes = [&] { return counters().dmxOutputWrites; };
    ASSERT_EQ(writes(), 0u);

    // A change reaches the device within about 20 ms (here: at once, nothing went out lately).
    const Values first = Pattern(1);
    ASSERT_EQ(SetDmxOutput(device, first.data(), first.size()), kDmxChanged);
    const double firstDelay = WaitFor([&] { return writes() == 1; }, 5000);
    EXPECT_GE(firstDelay, 0);
    if (!kSlowedDown) {
        EXPECT_LE(firstDelay, 40);
    }
    const int64_t firstArrivedUs = counters().lastDmxOutputAtUs;

    // The same values again: unchanged, and nothing new goes out.
    EXPECT_EQ(SetDmxOutput(device, first.data(), first.size()), kDmxUnchanged);

    // Two changes within 20 ms of the last packet: one packet, 20 ms after it, with the latest.
    const Values second = Pattern(2);
    const Values third = Pattern(3);
    ASSERT_EQ(SetDmxOutput(device, second.data(), second.size()), kDmxChanged);
    ASSERT_EQ(SetDmxOutput(device, third.data(), third.size()), kDmxChanged);
    ASSERT_GE(WaitFor([&] { return writes() == 2; }, 5000), 0);
    // Arrival times at the device: each carries the scheduling delay of its own delivery, so
    // the bound is loose; unpaced, the second packet would follow the first within a few ms.
    const double gapMs = static_cast<double>(counters().lastDmxOutputAtUs - firstArrivedUs) / 1000;
    EXPECT_GE(gapMs, 12.0);
    if (!kSlowedDown) {
        EXPECT_LE(gapMs, 60.0);
    }
    SleepMs(80);
    EXPECT_EQ(writes(), 2u) << "an unchanged or superseded update went out on its own";

    StopAll();
    const auto& output = stoppedDevice().dmx().output();
    EXPECT_TRUE(std::equal(output.begin(), output.end(), third.begin()));
}

}  // namespace
}  // namespace vorix::testing
