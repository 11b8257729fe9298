/*
 * Stores DMX output values in an attached slot and checks the result code, the stored bytes and
 * the changed flag together.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "devicelink/Commands.h"
#include "devicelink/DeviceTable.h"
#include "support/DeviceAttach.h"

namespace vorix::testing {
namespace {

constexpr int kSlot = 9;

using CommandsDmx = AttachedDeviceTest;

TEST_F(CommandsDmx, ChangedValuesAreStoredAndFlagged) {
    devsim::SimDeviceConfig config = devsim::DefaultDeviceConfig(1);
    config.address = LoopbackAddress(80);
    ASSERT_TRUE(StartHost({config}));
    ASSERT_EQ(Attach(kSlot, config.address), kInfoSupported);
    DeviceSlot& slot = Devices().slots[kSlot];
    // Handles count from one, so slot 9 has handle 10.
    const DeviceHandle handle = kSlot + 1;

    std::vector<uint8_t> values(513, 0);
    values[1] = 255;
    values[512] = 17;
    EXPECT_EQ(SetDmxOutput(handle, values.data(), values.size()), kDmxChanged);
    EXPECT_EQ(std::vector<uint8_t>(slot.dmx.dmxOutput, slot.dmx.dmxOutput + 513), values);
    EXPECT_EQ(slot.dmx.dmxOutputChanged.load(), 1);

    // Cleared by hand, so that a flag set by the repeated call would show.
    slot.dmx.dmxOutputChanged.store(0);
    EXPECT_EQ(SetDmxOutput(handle, values.data(), values.size()), kDmxUnchanged);
    EXPECT_EQ(slot.dmx.dmxOutputChanged.load(), 0);

    // Only the given length counts: a shorter update that matches changes nothing.
    EXPECT_EQ(SetDmxOutput(handle, values.data(), 2), kDmxUnchanged);
    // Only the last of the 513 bytes differs, so the comparison has to reach the end.
    values[512] = 18;
    EXPECT_EQ(SetDmxOutput(handle, values.data(), values.size()), kDmxChanged);
    EXPECT_EQ(slot.dmx.dmxOutput[512], 18);

    // Handle 11 means slot 10, where nothing is attached.
    for (DeviceHandle unusable : {0, 17, kSlot + 2}) {
        // The values differ from the stored ones, so only the handle explains the unchanged
        // result.
        values[1] ^= 1;
        EXPECT_EQ(SetDmxOutput(unusable, values.data(), values.size()), kDmxUnchanged) << unusable;
    }
}

}  // namespace
}  // namespace vorix::testing
