/*
 * Checks the names of device states three ways: in the table, from number to name and from name to
 * number. The table is compared by position, so its order is pinned as well.
 */
#include <gtest/gtest.h>

#include <string_view>

#include "devicelink/DeviceStateNames.h"

namespace vorix {
namespace {

TEST(DeviceStateNames, EveryNamedStateHasItsNameBothWays) {
    const std::pair<DeviceState, std::string_view> expected[] = {
        {kStateNetwork, "network"},
        {kStateDmx, "dmx"},
        {kStateSoundToLight, "sound-to-light"},
        {kStateDemo, "demo"},
        {kStateIldaBridgeTransmitter, "ilda-transmitter"},
        {kStateIldaBridgeReceiver, "ilda-receiver"},
        {kStateIldaThru, "ilda-thru"},
        {kStateSampler, "sampler"},
        {kStateExpert, "expert"},
    };
    ASSERT_EQ(NamedDeviceStates().size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const auto [state, name] = expected[i];
        SCOPED_TRACE(name);
        EXPECT_EQ(NamedDeviceStates()[i].state, state);
        EXPECT_EQ(NamedDeviceStates()[i].name, name);
        EXPECT_EQ(DeviceStateName(state), name);
        EXPECT_EQ(DeviceStateByName(name), state);
    }
    // State none is lopsided: it has a name, but it is not in the table and, as the last loop
    // shows, its name leads back to no state.
    EXPECT_EQ(DeviceStateName(kStateNone), "none");
    for (const uint32_t unnamed : {4u, 5u, 7u, 10u, 12u, 15u, 16u}) {
        EXPECT_TRUE(DeviceStateName(unnamed).empty()) << unnamed;
    }
    // Matching is exact, so a change of case or a trailing blank is enough to miss.
    for (const std::string_view unknown : {"none", "DMX", "", "network "}) {
        EXPECT_FALSE(DeviceStateByName(unknown).has_value()) << unknown;
    }
}

}  // namespace
}  // namespace vorix
