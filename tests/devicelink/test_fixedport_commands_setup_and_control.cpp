/*
 * Checks the setup and control commands of one attached slot, first against a simulated device and
 * then against a scripted one. The fixture starts the simulator and attaches the slot before each
 * of its tests, so these begin with a working link. The scripted test attaches and detaches its
 * slot itself, gives replies of the wrong length, and then inspects the raw requests the device
 * recorded.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "devicelink/ByteOrder.h"
#include "devicelink/Commands.h"
#include "devicelink/DeviceTable.h"
#include "support/DeviceAttach.h"
#include "support/ScriptedDevice.h"

namespace vorix::testing {
namespace {

constexpr int kSlot = 7;
using Bytes = std::vector<uint8_t>;

class CommandsSetupAndControl : public AttachedDeviceTest {
  protected:
    void SetUp() override {
        devsim::SimDeviceConfig config = devsim::DefaultDeviceConfig(1);
        config.address = LoopbackAddress(60);
        ASSERT_TRUE(StartHost({config}));
        ASSERT_EQ(Attach(kSlot, config.address), kInfoSupported);
    }
};

TEST_F(CommandsSetupAndControl, SetupBlockWriteReadAndSingleBytes) {
    Bytes block(64);
    for (size_t i = 0; i < block.size(); ++i) {
        // Runs from 200 down to 137, so no two bytes match and a shifted or swapped byte shows up.
        block[i] = static_cast<uint8_t>(200 - i);
    }
    ASSERT_EQ(WriteSetupBlock(kSlot, block.data()), kCommandOk);
    Bytes read(64, 0);
    ASSERT_EQ(ReadSetupBlock(kSlot, read.data()), kCommandOk);
    EXPECT_EQ(read, block);
    for (uint8_t index : {0, 9, 63}) {
        // The argument goes in as the index and comes back as the byte stored there: 9 returns
        // 191.
        uint8_t value = index;
        ASSERT_EQ(ReadSetupByte(kSlot, value), kCommandOk);
        EXPECT_EQ(value, block[index]) << int{index};
    }
}

TEST_F(CommandsSetupAndControl, ControlRecordIsAnsweredWithABareHeader) {
    ControlRecord record;
    record.identify = control::kIdentify;
    EXPECT_EQ(SendControl(kSlot, record), kCommandOk);
    // The slot stays attached while its device goes away, so each command now has to report the
    // failure itself.
    StopHost();
    EXPECT_EQ(SendControl(kSlot, record), kCommandFailed);
    Bytes block(64, 0);
    uint8_t value = 0;
    EXPECT_EQ(ReadSetupBlock(kSlot, block.data()), kCommandFailed);
    EXPECT_EQ(WriteSetupBlock(kSlot, block.data()), kCommandFailed);
    EXPECT_EQ(ReadSetupByte(kSlot, value), kCommandFailed);
}

TEST(CommandsSetupAndControlScripted, RepliesOfTheWrongLengthFail) {
    ScriptedDevice device(LoopbackAddress(61));
    std::string error;
    ASSERT_TRUE(device.Start(error)) << error;
    // Every reply carries one byte more than the command expects.
    device.SetScript([](const Bytes& r) -> std::optional<Bytes> {
        if (r[14] == 18) {
            return Bytes(1, 0);
        }
        const uint32_t sub = GetU32(r.data() + 20);
        return Bytes(sub == 2 ? 65 : 3, 0x42);
    });
    ASSERT_EQ(AttachSlot(kSlot, LoopbackAddress(61)), kInfoSupported);
    Bytes block(64, 7);
    uint8_t value = 5;
    EXPECT_EQ(ReadSetupBlock(kSlot, block.data()), kCommandFailed);
    // A rejected reply must not reach the caller's buffer.
    EXPECT_EQ(block, Bytes(64, 7));
    EXPECT_EQ(WriteSetupBlock(kSlot, block.data()), kCommandFailed);
    EXPECT_EQ(ReadSetupByte(kSlot, value), kCommandFailed);
    EXPECT_EQ(value, 5);
    EXPECT_EQ(SendControl(kSlot, ControlRecord{}), kCommandFailed);

    // The requests as the layouts give them.
    const std::vector<Bytes> requests = device.Requests();
    ASSERT_GE(requests.size(), 5u);
    const auto find = [&requests](uint8_t command, uint32_t sub) {
        for (const Bytes& r : requests) {
            // The sub-command at offset 20 is compared for command 36 alone; for 18 the argument
            // is ignored.
            if (r[14] == command && (command != 36 || GetU32(r.data() + 20) == sub)) {
                return r;
            }
        }
        return Bytes();
    };
    EXPECT_EQ(find(36, 2).size(), 24u);
    const Bytes readByte = find(36, 1);
    // Has to stop the test here: find returns an empty vector when nothing matches, and the
    // iterator offsets below would run past it.
    ASSERT_EQ(readByte.size(), 26u);
    // Sub-command 1 as four little-endian bytes, then index 5 in two.
    EXPECT_EQ(Bytes(readByte.begin() + 20, readByte.end()), (Bytes{1, 0, 0, 0, 5, 0}));
    const Bytes write = find(36, 3);
    // 20 bytes of header, 4 of sub-command and the 64-byte block.
    ASSERT_EQ(write.size(), 88u);
    EXPECT_EQ(Bytes(write.begin() + 24, write.end()), Bytes(64, 7));
    const Bytes control = find(18, 0);
    ASSERT_EQ(control.size(), 500u);
    EXPECT_EQ(GetU32(control.data() + 52), 138u);
    DetachSlot(kSlot);
}

}  // namespace
}  // namespace vorix::testing
