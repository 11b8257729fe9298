/*
 * Exercises the device table, which leads from a handle to a slot through slotMap and from a slot
 * back to its handle through a reverse map. Tests write slotMap directly and then call
 * RebuildReverseMap, because that call brings the reverse direction up to date. The table is
 * shared by the whole process, so the fixture initialises it once and empties each slot before
 * each test.
 */
#include <gtest/gtest.h>

#include "devicelink/DeviceTable.h"

namespace vorix {
namespace {

class DeviceTableTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { InitDeviceLink(); }
    // InitDeviceLink runs once for the suite and a repeated call keeps slot contents, so the
    // clearing has to happen here or one test's handles would show up in the next.
    void SetUp() override {
        for (int i = 0; i < kSlotCount; ++i) {
            Devices().slotMap[i] = kNoDevice;
            ResetSlot(i);
        }
        RebuildReverseMap();
    }
    // Puts handle h into slot h-1 as an opened device in the given condition.
    static DeviceSlot& OpenAs(int handle, uint8_t state, uint8_t ready, uint32_t firmwareKind) {
        // Handles count from 1 and slots from 0, so handle 3 lands in slot 2. The handle must lie
        // between 1 and kSlotCount, because it is used directly as an index.
        DeviceSlot& slot = Devices().slots[handle - 1];
        Devices().slotMap[handle - 1] = handle;
        slot.device.deviceState = state;
        slot.connection.ready = ready;
        slot.device.info.firmwareKind = firmwareKind;
        RebuildReverseMap();
        return slot;
    }
};

// Three routes make a device usable: state 1 with the ready flag, one of the states 2, 3, 6, 8, 9
// or 11 even without it, or boot loader firmware. State 14 fails as an application and passes as a
// boot loader.
TEST_F(DeviceTableTest, UsabilityFollowsReadyFlagBootLoaderAndStandAloneStates) {
    struct Case {
        uint8_t state;
        uint8_t ready;
        uint32_t kind;
        bool usable;
    };
    const Case cases[] = {
        {1, 0, kFirmwareApplication, false},  // network mode before start-up finished
        {1, 1, kFirmwareApplication, true},   // after start-up
        {2, 0, kFirmwareApplication, true},   // DMX runs on its own
        {3, 0, kFirmwareApplication, true},  {6, 0, kFirmwareApplication, true},
        {8, 0, kFirmwareApplication, true},  {9, 0, kFirmwareApplication, true},
        {11, 0, kFirmwareApplication, true}, {14, 0, kFirmwareApplication, false},  // expert
        {0, 0, kFirmwareApplication, false}, {0, 0, kFirmwareBootLoader, true},     // boot loader
        {14, 0, kFirmwareBootLoader, true},
    };
    for (const Case& c : cases) {
        OpenAs(3, c.state, c.ready, c.kind);
        EXPECT_EQ(SlotOfDevice(3), c.usable ? 2 : kNoDevice)
            << "state " << int(c.state) << " ready " << int(c.ready) << " kind " << c.kind;
        EXPECT_EQ(SlotOf(3) != nullptr, c.usable);
    }
}

TEST_F(DeviceTableTest, HandlesOutsideTheTableOrNeverOpenedGiveNoDevice) {
    // 0, -1, 17 and 9999 fall outside the table, while 5 is in range but was left unopened by
    // SetUp.
    for (DeviceHandle handle : {0, -1, 17, 9999, 5}) {
        EXPECT_EQ(SlotOfDevice(handle), kNoDevice) << handle;
        EXPECT_EQ(SlotOf(handle), nullptr);
    }
    EXPECT_EQ(DeviceOfSlot(-1), 0);
    EXPECT_EQ(DeviceOfSlot(16), 0);
    EXPECT_EQ(DeviceOfListIndex(-1), 0);
}

TEST_F(DeviceTableTest, ParkedHandleIsUnusableUntilReopenedIntoTheSameSlot) {
    OpenAs(4, 1, 1, kFirmwareApplication);
    EXPECT_EQ(DeviceOfSlot(3), 4);
    // A negated handle keeps the slot's owner on record: the lookup by handle 4 fails, yet slot 3
    // still reports -4.
    Devices().slotMap[3] = -4;  // the watchdog parks it
    RebuildReverseMap();
    EXPECT_EQ(SlotOfDevice(4), kNoDevice);
    EXPECT_EQ(DeviceOfSlot(3), -4);
    Devices().slotMap[3] = 4;  // and reopens it
    RebuildReverseMap();
    EXPECT_EQ(SlotOfDevice(4), 3);
    EXPECT_EQ(DeviceOfSlot(3), 4);
}

TEST_F(DeviceTableTest, ReverseMapFollowsEveryEntry) {
    Devices().slotMap[0] = 1;
    Devices().slotMap[5] = -6;
    RebuildReverseMap();
    for (int i = 0; i < kSlotCount; ++i) {
        // Slot 5 must come back as -6 with its sign kept, and slots without an entry as 0.
        const int expected = i == 0 ? 1 : (i == 5 ? -6 : 0);
        EXPECT_EQ(DeviceOfSlot(i), expected) << i;
    }
}

TEST_F(DeviceTableTest, SecondInitLeavesSlotsUntouched) {
    DeviceSlot& slot = OpenAs(2, 1, 1, kFirmwareApplication);
    slot.connection.packetCounter = 1234;
    EXPECT_EQ(InitDeviceLink(), 1);
    EXPECT_EQ(slot.connection.packetCounter, 1234u);
    EXPECT_EQ(SlotOfDevice(2), 1);
}

TEST_F(DeviceTableTest, ResetSlotGivesTheDefaults) {
    DeviceSlot& slot = Devices().slots[7];
    // These fields first get values other than their defaults, because SetUp has already reset the
    // slot and their checks would otherwise pass even if ResetSlot did nothing.
    slot.device.replyHeaderLength = 32;
    slot.frames.streamMode = 2;
    slot.frames.frame[0].red = 500;
    ResetSlot(7);
    EXPECT_EQ(slot.device.replyHeaderLength, 24);
    EXPECT_EQ(slot.device.protocolVariant, 0);
    EXPECT_EQ(slot.connection.maxUdpPayload, 1472);
    EXPECT_EQ(slot.frames.streamMode, 0);
    EXPECT_EQ(slot.device.fileSystemVariant, 2);
    EXPECT_LE(slot.handOff.fileSequence, 65520);
    EXPECT_DOUBLE_EQ(slot.statistics.replyTimeAverage, 1.0);
    EXPECT_DOUBLE_EQ(slot.statistics.replyTimeWeight, 0.01);
    EXPECT_EQ(slot.frames.framePointCount, 1);
    EXPECT_EQ(slot.frames.framePointsPerSecond, 10000u);
    EXPECT_EQ(slot.frames.frame[0].x, 0x8000);
    EXPECT_EQ(slot.frames.frame[0].y, 0x8000);
    EXPECT_EQ(slot.frames.frame[0].red, 0);
    // Slot 0 was reset in SetUp and slot 7 just now, so the starting seed must not depend on the
    // slot.
    EXPECT_EQ(slot.connection.keystream.seed, Devices().slots[0].connection.keystream.seed);
    EXPECT_EQ(slot.samples.outputRing.end, kSampleRingCapacity);
    EXPECT_EQ(slot.samples.outputRing.elementSize, 6u);
    // The classes the commands rely on.
    EXPECT_EQ(slot.connection.exchangeClasses[kClassDeviceInfo].timeoutMs, 100u);
    EXPECT_EQ(slot.connection.exchangeClasses[kClassDeviceInfo].retries, 5u);
    EXPECT_EQ(slot.connection.exchangeClasses[kClassDeviceInfo].protectionFlags, 0x1CFu);
    EXPECT_EQ(slot.connection.exchangeClasses[kClassPageErase].timeoutMs, 2500u);
    EXPECT_EQ(slot.connection.exchangeClasses[kClassStream].protectionFlags, 0x47u);
}

TEST_F(DeviceTableTest, PacketKeyComesFromTheBuildConstants) {
    EXPECT_NE(PacketKey(), (XteaKey{0, 0, 0, 0}));
}

}  // namespace
}  // namespace vorix
