// ListDevices against simulated interfaces on loopback addresses.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>

#include "support/ChildProcess.h"
#include "devicelink/DeviceLink.h"
#include "devicelink/DeviceTable.h"
#include "devicelink/Discovery.h"
#include "devicelink/DiscoverySettings.h"
#include "devicelink/FirmwareConstants.h"
#include "platform/NetInterfaces.h"

namespace vorix {
namespace {

// Runs the simulator as a child process on loopback addresses and checks the order, filtering and
// busy handling of what ListDevices returns. The suite setup initialises the link and sets the
// discovery interfaces once, before the first test. Each test then waits for the simulator's ready
// line before it lists, and reuses one record array, so expectations refer to the latest call.
class LoopbackDiscovery : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        InitDeviceLink();
        SetDiscoveryInterfaces(ParseDiscoveryInterfaces("127.0.0.1/8"));
    }
};

std::string Address(const DeviceInfo& record) {
    return FormatIpv4(record.address);
}

TEST_F(LoopbackDiscovery, ThreeDevicesAreFoundSortedFilteredAndDetailed) {
    // Identity keys (word1 ^ word2 ^ word3): .2 -> 0x30, .3 -> 0x10, .4 -> 0x20.
    testing::ChildProcess simulator(
        {VORIX_DEVSIM_PATH, "--device",
         "address=127.0.0.2,name=Stage-Left,identity=00000030:00000000:00000000,hardware-id=5",
         "--device",
         "address=127.0.0.3,name=Stage-Right,identity=00000000:00000010:00000000,hardware-id=4",
         "--device",
         "address=127.0.0.4,name=Bar,identity=00000000:00000000:00000020,answer=short"});
    // Listing before this line appears would race the child's startup.
    ASSERT_TRUE(simulator.WaitForOutput("Ctrl-C stops")) << simulator.printed();

    DeviceInfo records[16];
    const int count = ListDevices(records, 16, nullptr, 0, list_flags::kStartup);
    ASSERT_EQ(count, 3);
    // Ascending identity keys 0x10, 0x20, 0x30 give .3, .4, .2, which is neither address order nor
    // command-line order.
    EXPECT_EQ(Address(records[0]), "127.0.0.3");
    EXPECT_EQ(Address(records[1]), "127.0.0.4");
    EXPECT_EQ(Address(records[2]), "127.0.0.2");
    EXPECT_EQ(records[0].hardwareId, 4);
    EXPECT_STREQ(records[0].name, "Stage-Right");
    // The short answer carries no details: the device was opened briefly to read them.
    EXPECT_EQ(records[1].hardwareId, 1);
    EXPECT_STREQ(records[1].name, "Bar");
    EXPECT_EQ(SlotOfDevice(1), kNoDevice);  // and closed again
    EXPECT_EQ(records[2].key, 0x30u ^ firmware::kDeviceKeyConstant);
    EXPECT_EQ(records[2].available, 1u);

    DeviceFilter filter{};
    // Copies the six characters without a terminator; the rest of the name is already zero from
    // the initialiser.
    std::memcpy(filter.name, "Stage*", 6);
    filter.hardwareId = 5;
    // The pattern matches both Stage devices and hardware id 5 leaves only .2, so a record must
    // meet both conditions.
    ASSERT_EQ(ListDevices(records, 16, &filter, 1, list_flags::kStartup), 1);
    EXPECT_EQ(Address(records[0]), "127.0.0.2");
}

TEST_F(LoopbackDiscovery, BusyDeviceIsListedOnlyWhenAllAreAsked) {
    testing::ChildProcess simulator({VORIX_DEVSIM_PATH, "--device", "address=127.0.0.2,flags=0x11",
                                     "--device", "address=127.0.0.3"});
    ASSERT_TRUE(simulator.WaitForOutput("Ctrl-C stops")) << simulator.printed();
    DeviceInfo records[16];
    ASSERT_EQ(ListDevices(records, 16, nullptr, 0, list_flags::kStartup), 1);
    EXPECT_EQ(Address(records[0]), "127.0.0.3");
    // The same simulator is still running, so only the flag accounts for the second record.
    ASSERT_EQ(ListDevices(records, 16, nullptr, 0, list_flags::kAll), 2);
}

}  // namespace
}  // namespace vorix
