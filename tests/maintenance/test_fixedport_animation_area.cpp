/*
 * Writes animation data into a simulated device over loopback and then inspects the simulator's
 * flash directly. The data lies between the two stored DataSet copies, so the tests watch those
 * copies as closely as the data itself. The refused writes must leave the flash unchanged.
 */
#include <gtest/gtest.h>

#include <vector>

#include "devicelink/Commands.h"
#include "devicelink/Transport.h"
#include "maintenance/AnimationArea.h"
#include "maintenance/FirmwareFlash.h"
#include "support/DeviceAttach.h"
#include "support/FlashedDevice.h"
#include "support/RecordingFlashPorts.h"

namespace vorix::testing {
namespace {

using Bytes = std::vector<uint8_t>;
using maintenance::kAnimationAreaAddress;
using maintenance::kAnimationAreaSize;

// Given both to FlashedDevice and to ReadMemory, which must address the same attached device.
constexpr int kSlot = 8;

// The last byte goes into the address and the identity, so devices with different bytes stay
// distinct. Copy B starts as the newer one, which the first test relies on.
devsim::SimDeviceConfig Device(uint8_t lastByte) {
    devsim::SimDeviceConfig config = devsim::DefaultDeviceConfig(1);
    config.address = LoopbackAddress(lastByte);
    config.identity = {0x0A0A0000u + lastByte, 0x0B0B0000u + lastByte, 0x0C0C};
    config.dataSet = devsim::DataSetStart::BNewer;
    return config;
}

Bytes Flash(const devsim::SimDevice& device, uint32_t address, size_t length) {
    Bytes bytes(length);
    EXPECT_TRUE(device.memory().Read(address, static_cast<uint32_t>(length), bytes.data()));
    return bytes;
}

// Multiplying by the odd number 11 gives 256 different bytes before the pattern repeats, so data
// shifted by less than that is noticed.
Bytes Animation(size_t length) {
    Bytes data(length);
    for (size_t i = 0; i < length; ++i) {
        data[i] = static_cast<uint8_t>(i * 11 + 5);
    }
    return data;
}

// The in-memory record is edited (and so unsealed) on purpose: the copies must come back as
// the device held them, the older one replaced by the newer (copy B here).
TEST(AnimationArea, WritesTheDataBetweenTheCopiesAndKeepsTheNewerCopyInBoth) {
    FlashedDevice device(Device(90), kSlot);
    ASSERT_TRUE(device.Start());
    device.slot().settings.dataSet[300] ^= 0x5A;
    device.slot().connection.outputMode.store(kOutputNetworkStreaming);
    const Bytes data = Animation(kAnimationAreaSize);
    RecordingFlashPorts ports;
    // Both copies are read over the link before the write, A into the first 2048 bytes and B into
    // the second.
    const Bytes before = [&] {
        Bytes both(4096);
        EXPECT_EQ(ReadMemory(kSlot, kConfigCopyAAddress, both.data(), 2048, 2), kCommandOk);
        EXPECT_EQ(ReadMemory(kSlot, kConfigCopyBAddress, both.data() + 2048, 2048, 2), kCommandOk);
        return both;
    }();
    EXPECT_EQ(maintenance::WriteAnimationArea(ports, device.handle(), data.data(), data.size()),
              kCommandOk);
    // The write must leave the device in the output mode it had before, here streaming.
    EXPECT_EQ(device.slot().connection.outputMode.load(), kOutputNetworkStreaming);
    const devsim::SimDevice& sim = device.Stop();
    EXPECT_EQ(Flash(sim, kAnimationAreaAddress, data.size()), data);
    const Bytes newer(before.begin() + 2048, before.end());
    EXPECT_EQ(Flash(sim, kConfigCopyAAddress, 2048), newer);
    EXPECT_EQ(Flash(sim, kConfigCopyBAddress, 2048), newer);
    EXPECT_TRUE(sim.flash().locked()) << "locked again";
    EXPECT_FALSE(sim.memory().flashChanged());
}

TEST(AnimationArea, RefusesWhatWouldOverwriteCopyBAndHardwareKindOne) {
    struct Case {
        const char* name;
        uint8_t kind;
        size_t length;
        int result;
    };
    // The first test writes exactly kAnimationAreaSize bytes with success, so one more is the
    // shortest length to refuse.
    const Case cases[] = {
        {"one byte too many", 2, kAnimationAreaSize + 1, maintenance::kAnimationTooLong},
        {"hardware kind 1", 1, 1000, maintenance::kFlashUnsupportedKind}};
    uint8_t lastByte = 91;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        devsim::SimDeviceConfig config = Device(lastByte++);
        config.hardwareKind = c.kind;
        FlashedDevice device(config, kSlot);
        ASSERT_TRUE(device.Start());
        const Bytes data = Animation(c.length);
        RecordingFlashPorts ports;
        EXPECT_EQ(maintenance::WriteAnimationArea(ports, device.handle(), data.data(), c.length),
                  c.result);
        const devsim::SimDevice& sim = device.Stop();
        EXPECT_FALSE(sim.memory().flashChanged());
        // The start of the area still reads as erased flash, so no data was programmed there
        // before the refusal.
        EXPECT_EQ(Flash(sim, kAnimationAreaAddress, 2048), Bytes(2048, 0xFF));
    }
}

}  // namespace
}  // namespace vorix::testing
