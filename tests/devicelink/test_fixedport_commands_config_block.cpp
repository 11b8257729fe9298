/*
 * Tests how ReadConfigBlock picks between the two copies of the config block that a device stores,
 * and what it leaves in the slot: the chosen address, a status and the hardware address. The first
 * and last tests use a simulated device, while the middle one uses a scripted device to control
 * the stored bytes exactly. The tests attach to the same slot, and those that loop detach before
 * the next pass.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "devicelink/ByteOrder.h"
#include "devicelink/Commands.h"
#include "devicelink/DeviceTable.h"
#include "support/DeviceAttach.h"
#include "support/ScriptedDevice.h"

namespace vorix::testing {
namespace {

constexpr int kSlot = 6;
using Bytes = std::vector<uint8_t>;

using CommandsConfigBlock = AttachedDeviceTest;

TEST_F(CommandsConfigBlock, CopyChoiceAgainstTheStoredCopies) {
    struct Case {
        devsim::DataSetStart start;
        int result;
        uint32_t address;
    };
    // Result 1 means copy A, 2 means copy B, 3 means both are valid with neither newer, in which
    // case A's address is used, and 0 means neither is usable.
    const Case cases[] = {
        {devsim::DataSetStart::BothValid, 3, 0x08020000},
        {devsim::DataSetStart::OnlyA, 1, 0x08020000},
        {devsim::DataSetStart::OnlyB, 2, 0x0807F800},
        {devsim::DataSetStart::ANewer, 1, 0x08020000},
        {devsim::DataSetStart::BNewer, 2, 0x0807F800},
        {devsim::DataSetStart::Erased, 0, 0},
    };
    for (const Case& c : cases) {
        devsim::SimDeviceConfig config = devsim::DefaultDeviceConfig(1);
        config.address = LoopbackAddress(50);
        config.dataSet = c.start;
        ASSERT_TRUE(StartHost({config}));
        ASSERT_EQ(Attach(kSlot, config.address), kInfoSupported);
        const int label = static_cast<int>(c.start);

        Bytes image(kConfigBlockSize, 0);
        EXPECT_EQ(ReadConfigBlock(kSlot, image.data()), c.result) << label;
        const DeviceSlot& slot = Devices().slots[kSlot];
        EXPECT_EQ(slot.settings.dataSetAddress, c.address) << label;
        Bytes stored(kConfigBlockSize, 0);
        // With no usable copy the address is 0, so the comparison falls back to copy A: the
        // caller's buffer is expected to hold A's bytes even when the result is 0.
        ASSERT_EQ(ReadMemory(kSlot, c.address == 0 ? kConfigCopyAAddress : c.address, stored.data(),
                             stored.size(), 2),
                  kCommandOk);
        EXPECT_EQ(image, stored) << label;
        if (c.result != 0) {
            EXPECT_EQ(CheckConfigBlock(image.data()), kConfigValid) << label;
        }
        Detach(kSlot);
    }
}

Bytes SealedImage(bool storedAddress) {
    Bytes image(kConfigBlockSize, 0x5A);
    // Byte 64 decides whether the address at bytes 80 to 85 is used. Both images contain that
    // address, so this byte is their only difference before sealing.
    image[64] = storedAddress ? 0x01 : 0x00;
    const uint8_t address[6] = {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
    std::memcpy(image.data() + 80, address, 6);
    // Sealing comes last so that it covers the bytes set above.
    SealConfigBlock(image.data());
    return image;
}

TEST_F(CommandsConfigBlock, StoredHardwareAddressReplacesTheDerivedOne) {
    ScriptedDevice device(LoopbackAddress(51));
    std::string error;
    ASSERT_TRUE(device.Start(error)) << error;
    for (bool storedAddress : {false, true}) {
        const Bytes copyA = SealedImage(storedAddress);
        // The image is captured by value because the script stays installed after this pass has
        // destroyed its local copyA.
        device.SetScript([copyA](const Bytes& r) -> std::optional<Bytes> {
            const uint32_t address = GetU32(r.data() + 20);
            const uint16_t count = GetU16(r.data() + 24);
            if (address >= kConfigCopyAAddress && address < kConfigCopyAAddress + 2048) {
                // A read may start inside the block: one that begins 512 bytes in with count 256
                // gets bytes 512 to 767 of the image.
                const size_t offset = address - kConfigCopyAAddress;
                return Bytes(copyA.begin() + offset, copyA.begin() + offset + count);
            }
            return Bytes(count, 0xFF);  // copy B erased
        });
        ASSERT_EQ(Attach(kSlot, LoopbackAddress(51)), kInfoSupported);
        Bytes image(kConfigBlockSize, 0);
        EXPECT_EQ(ReadConfigBlock(kSlot, image.data()), 1);
        EXPECT_EQ(image, copyA);
        EXPECT_EQ(Devices().slots[kSlot].settings.dataSetStatus,
                  kConfigUseCopyA | kConfigCopyAValid);
        const uint8_t* address = Devices().slots[kSlot].device.hardwareAddress;
        // The scripted device's identity words 1 and 3 are 1 and 3.
        const Bytes expected = storedAddress ? Bytes{0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}
                                             : Bytes{0x02, 0x02, 0x00, 0x00, 0x00, 0x02};
        EXPECT_EQ(Bytes(address, address + 6), expected) << storedAddress;
        Detach(kSlot);
    }
}

TEST_F(CommandsConfigBlock, UnreadableCopiesAreNotUsed) {
    devsim::SimDeviceConfig config = devsim::DefaultDeviceConfig(1);
    config.address = LoopbackAddress(52);
    ASSERT_TRUE(StartHost({config}));
    ASSERT_EQ(Attach(kSlot, config.address), kInfoSupported);
    StopHost();
    // Nothing answers any more, so each try waits for its full timeout, and 10 ms keeps the
    // retries short.
    for (ExchangeClass& exchangeClass : Devices().slots[kSlot].connection.exchangeClasses) {
        exchangeClass.timeoutMs = 10;
    }
    Bytes image(kConfigBlockSize, 0);
    // A failed read ends like erased copies do: result 0 and address 0.
    EXPECT_EQ(ReadConfigBlock(kSlot, image.data()), 0);
    EXPECT_EQ(Devices().slots[kSlot].settings.dataSetAddress, 0u);
}

}  // namespace
}  // namespace vorix::testing
