/*
 * Checks how a list of found devices is turned into positions, and how a DEVICE text then picks
 * one entry from it. The tests build raw FoundDevice records by hand, pass them through
 * DescribeDevices and hand the result to ChooseDevice, so no network is involved. DescribeDevices
 * has to come first, because the choice by position relies on the order and numbering it produces.
 * A failed choice is expected as index -1 together with an error text, of which the tests compare
 * a characteristic part.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "devicelink/DeviceState.h"
#include "vorixctl/DeviceChoice.h"
#include "vorixctl/DiscoveredDevices.h"

namespace vorix::ctl {
namespace {

// The address is built with 127 in the low byte and lastByte in the high one: 4 gives 0x0400007F,
// which a little-endian machine holds in memory as 127.0.0.4.
FoundDevice Found(uint8_t lastByte, uint32_t identity3, const char* name, uint16_t state = 1,
                  uint32_t flags = 0) {
    FoundDevice device;
    device.address = (127u) | (static_cast<uint32_t>(lastByte) << 24);
    device.identity[2] = identity3;
    device.state = state;
    device.deviceFlags = flags;
    // Availability is derived from the other two values so that a record cannot contradict itself:
    // state 1 with flags 0x11 counts as busy and gives 0.
    device.available = (state == 1 && !IsBusyPattern(flags)) ? 1 : 0;
    device.hardwareId = 1;
    std::strncpy(device.name, name, sizeof device.name);
    return device;
}

// Scan order differs from identity order on purpose: positions follow the identities.
std::vector<DiscoveredDevice> Scene() {
    // The identities come in the order 0x30, 0x10, 0x40, 0x20, 0x50, so the positions expected
    // after sorting are 2, 0, 3, 1, 4.
    const FoundDevice found[] = {
        Found(4, 0x30, "Busy", kStateNetwork, 0x11),
        Found(2, 0x10, "Left"),
        Found(5, 0x40, "Twin", kStateExpert),
        Found(3, 0x20, "Twin", kStateDmx),
        Found(6, 0x50, "12"),
    };
    return DescribeDevices(found, 5);
}

TEST(DescribeDevices, PositionsFollowIdentityAndCountEveryDevice) {
    const std::vector<DiscoveredDevice> devices = Scene();
    ASSERT_EQ(devices.size(), 5u);
    struct Expected {
        const char* name;
        uint16_t state;
        bool busy;
        bool listedByDefault;
    };
    const Expected expected[] = {
        {"Left", kStateNetwork, false, true}, {"Twin", kStateDmx, false, true},
        {"Busy", kStateNetwork, true, false}, {"Twin", kStateExpert, false, false},
        {"12", kStateNetwork, false, true},
    };
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(devices[i].position, i);
        EXPECT_EQ(devices[i].name, expected[i].name);
        EXPECT_EQ(devices[i].state, expected[i].state);
        EXPECT_EQ(devices[i].busy, expected[i].busy);
        EXPECT_EQ(devices[i].listedByDefault, expected[i].listedByDefault);
    }
    EXPECT_EQ(devices[0].identity, "00000000:00000000:00000010");
}

TEST(ChooseDevice, ByPositionIdentityOrName) {
    const std::vector<DiscoveredDevice> devices = Scene();
    struct Case {
        const char* text;
        int position;  // -1: no choice
        const char* errorPart;
    };
    const Case cases[] = {
        {"0", 0, ""},
        {"2", 2, ""},  // busy devices keep their position
        {"4", 4, ""},
        {"5", -1, "no device at position 5"},
        {"007", -1, "no device at position 007"},
        {"00000000:00000000:00000030", 2, ""},
        {"00000000:00000000:0000001f", -1, "no device with the identity or name"},
        {"00000000:00000000:00000010", 0, ""},
        {"Left", 0, ""},
        {"left", -1, "no device with the identity or name 'left'"},
        {"Busy", 2, ""},
        {"Twin", -1, "several devices are named 'Twin' (positions 1, 3)"},
        {"12", -1, "no device at position 12"},  // digits are a position, never a name
        {"", -1, "empty DEVICE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The index is a subscript into devices, while the user types a position. The check below
        // therefore goes through the chosen entry instead of comparing the two numbers directly.
        const DeviceChoice choice = ChooseDevice(devices, c.text);
        if (c.position < 0) {
            EXPECT_EQ(choice.index, -1);
            EXPECT_NE(choice.error.find(c.errorPart), std::string::npos) << choice.error;
        } else {
            ASSERT_GE(choice.index, 0) << choice.error;
            EXPECT_EQ(devices[choice.index].position, c.position);
        }
    }
}

TEST(ChooseDevice, IdentityMatchesInAnyLetterCase) {
    const FoundDevice found[] = {Found(2, 0xABCDEF, "Hex")};
    const std::vector<DiscoveredDevice> devices = DescribeDevices(found, 1);
    for (const char* text : {"00000000:00000000:00ABCDEF", "00000000:00000000:00abcdef"}) {
        EXPECT_EQ(ChooseDevice(devices, text).index, 0) << text;
    }
}

TEST(ChooseDevice, NothingDiscoveredSaysSo) {
    // Even a well-formed position has to fail on an empty list, and the message must carry the
    // number of devices found.
    const DeviceChoice choice = ChooseDevice({}, "0");
    EXPECT_EQ(choice.index, -1);
    EXPECT_NE(choice.error.find("(0 found)"), std::string::npos) << choice.error;
}

}  // namespace
}  // namespace vorix::ctl
