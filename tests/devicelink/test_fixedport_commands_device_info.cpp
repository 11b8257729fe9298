/*
 * Brings a device up on a loopback address, attaches it to slot 3 and checks both the result of
 * the attach and what the information reply left in the slot. Simulated devices cover how a
 * firmware date is judged and how reply fields land in the slot. A scripted device records the
 * request so that its bytes can be checked one by one. The last test attaches to an address with
 * no device behind it, so the slot keeps its reset state.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "devicelink/ByteOrder.h"
#include "devicelink/Commands.h"
#include "devicelink/DeviceTable.h"
#include "devicelink/FirmwareConstants.h"
#include "devicelink/Transport.h"
#include "support/DeviceAttach.h"
#include "support/ScriptedDevice.h"

namespace vorix::testing {
namespace {

constexpr int kSlot = 3;

devsim::SimDeviceConfig Device(uint8_t lastByte) {
    devsim::SimDeviceConfig config = devsim::DefaultDeviceConfig(1);
    config.address = LoopbackAddress(lastByte);
    return config;
}

using CommandsDeviceInfo = AttachedDeviceTest;

TEST_F(CommandsDeviceInfo, SupportedFirmwareByKindAndDate) {
    struct Case {
        devsim::RunningFirmware firmware;
        uint32_t bootDate;
        uint32_t appDate;
        int result;
    };
    // The first and fourth rows share both dates and differ only in the running firmware.
    // Application date 2021030503 is therefore refused only while the application runs, and the
    // last row refuses a boot loader although its application date is older.
    const Case cases[] = {
        {devsim::RunningFirmware::BootLoader, 2012031000, 2021030503, kInfoSupported},
        {devsim::RunningFirmware::Application, 2012031000, 2021030501, kInfoSupported},
        {devsim::RunningFirmware::Application, 2012031000, 2021030502, kInfoSupported},
        {devsim::RunningFirmware::Application, 2012031000, 2021030503, kInfoUnsupportedFirmware},
        {devsim::RunningFirmware::BootLoader, 2013030301, 2018100100, kInfoUnsupportedFirmware},
    };
    for (const Case& c : cases) {
        devsim::SimDeviceConfig config = Device(20);
        config.firmware = c.firmware;
        config.bootLoaderDate = c.bootDate;
        config.applicationDate = c.appDate;
        // A failed start ends the whole test here, because the remaining rows would only report
        // follow-on errors.
        ASSERT_TRUE(StartHost({config}));
        EXPECT_EQ(Attach(kSlot, config.address), c.result) << c.bootDate << " " << c.appDate;
        const uint32_t kind = c.firmware == devsim::RunningFirmware::BootLoader ? 11111 : 22222;
        // The kind is expected in the slot after a refusal too, so callers can still tell which
        // firmware answered.
        EXPECT_EQ(Devices().slots[kSlot].device.info.firmwareKind.load(), kind);
        Detach(kSlot);
    }
}

TEST_F(CommandsDeviceInfo, ExtendedReplyFillsTheSlot) {
    devsim::SimDeviceConfig config = Device(21);
    // Three different words, so a mix-up of their order would show. The third one also feeds the
    // connection key checked at the end.
    config.identity = {0x11223344, 0x55667788, 0x01020304};
    config.applicationDate = 2021030501;
    config.hardwareKind = 2;
    config.companionValue = 0x0123;
    config.hardwareId = 9;
    config.colourChannels = 5;
    config.dmxPortMode = true;
    config.temperatureRaw = 1024;
    ASSERT_TRUE(StartHost({config}));
    ASSERT_EQ(Attach(kSlot, config.address), kInfoSupported);

    const DeviceSlot& slot = Devices().slots[kSlot];
    EXPECT_EQ(slot.device.replyHeaderLength, 32);
    EXPECT_EQ(slot.device.protocolVariant, 1);
    EXPECT_EQ(slot.device.hardwareKind, 2);
    EXPECT_EQ(slot.device.companionValue, 0x0123);
    EXPECT_EQ(slot.device.deviceClockHz, 28000000u);
    // The slot holds a converted figure, not the raw reading: 1024 from the configuration is
    // expected as 510.
    EXPECT_EQ(slot.device.cpuTemperature, 510);
    EXPECT_EQ(slot.device.info.identity[0], 0x11223344u);
    EXPECT_EQ(slot.device.info.identity[2], 0x01020304u);
    EXPECT_EQ(slot.device.info.applicationDate, 2021030501u);
    EXPECT_EQ(slot.device.info.hardwareId, 9);
    EXPECT_EQ(slot.device.info.dmxPortMode, 1);
    EXPECT_EQ(slot.correction.colourChannelCount, 5);
    EXPECT_EQ(slot.frames.streamMode.load(), kStreamBufferedFrames);
    const uint8_t address[6] = {0x02, 0x02, 0x10, 0x20, 0x30, 0x40};
    EXPECT_EQ(std::vector<uint8_t>(slot.device.hardwareAddress, slot.device.hardwareAddress + 6),
              std::vector<uint8_t>(address, address + 6));
    EXPECT_EQ(slot.connection.connectionKey[0], firmware::kPacketKeyWords[0]);
    // The second key word is the third identity word, 0x01020304 as configured above, combined
    // with the mask by exclusive or.
    EXPECT_EQ(slot.connection.connectionKey[1], 0x01020304u ^ firmware::kIdentityMask);
    // This word differs from one attach to the next, so only its divisibility can be checked here.
    EXPECT_EQ(slot.connection.connectionKey[2] % 0x1FFFF, 0u);
    EXPECT_EQ(slot.connection.connectionKey[3], config.connectionKeyWord);
}

TEST_F(CommandsDeviceInfo, RequestBytesFollowTheOpenOption) {
    ScriptedDevice device(LoopbackAddress(22));
    std::string error;
    ASSERT_TRUE(device.Start(error)) << error;
    for (const auto& [options, byte26] : {std::pair{0u, 10}, std::pair{1u, 0}}) {
        // Drops the request of the previous pass, so the count of one below belongs to this attach
        // alone.
        device.ClearRequests();
        ASSERT_EQ(Attach(kSlot, LoopbackAddress(22), options), kInfoSupported);
        const std::vector<ScriptedDevice::Bytes> requests = device.Requests();
        ASSERT_EQ(requests.size(), 1u);
        const ScriptedDevice::Bytes& r = requests[0];
        ASSERT_EQ(r.size(), 32u);
        EXPECT_EQ(GetU16(r.data() + 12), 1);  // reply requested
        EXPECT_EQ(r[14], 4);                  // device information
        EXPECT_EQ(GetU16(r.data() + 20), 0);
        const uint32_t random = GetU32(r.data() + 22);
        EXPECT_EQ(random % 0x1FFFF, 0u);
        // The factor stops at 32767, and 32767 * 0x1FFFF is 4,294,803,457, which still fits in 32
        // bits without wrapping.
        EXPECT_LE(random / 0x1FFFF, 32767u);
        EXPECT_EQ(r[26], byte26) << options;
        // Bytes 27 to 31 fill the request up to 32 and must be zero, not leftovers of an earlier
        // packet.
        EXPECT_EQ(std::vector<uint8_t>(r.begin() + 27, r.end()), std::vector<uint8_t>(5, 0));
        // The key holds the random value that travelled.
        EXPECT_EQ(Devices().slots[kSlot].connection.connectionKey[2], random);
        Detach(kSlot);
    }
}

TEST_F(CommandsDeviceInfo, NoAnswerFromAnAddressNobodyServes) {
    // Nobody listens on 127.0.0.23: five retries of 100 ms, then no usable answer.
    EXPECT_EQ(Attach(kSlot, LoopbackAddress(23)), kInfoNoAnswer);
    EXPECT_EQ(Devices().slots[kSlot].device.replyHeaderLength, 24);  // left as reset
}

}  // namespace
}  // namespace vorix::testing
