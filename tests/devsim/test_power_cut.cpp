/*
 * Checks what the simulated device's flash holds, and which firmware starts, after an erase that
 * was cut short or never followed by a lock. One test cuts the power at a chosen exchange and
 * hands the flash to a second device; the other passes it on through a file. Sector 6 is filled
 * with zeros first, so that erased bytes can be counted. Firmware kind 22222 is the application
 * and 11111 the boot loader.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "ScratchFolder.h"
#include "devsim/SimDevice.h"
#include "tests/devsim/SimExchange.h"

namespace vorix::devsim {
namespace {

using simtest::Client;
using simtest::TestConfig;

constexpr uint32_t kSector6 = 0x08040000;
constexpr uint32_t kSectorSize = 128 * 1024;

// Meaningful because FillSector6 leaves no 0xFF byte: each one counted comes from the erase.
int CountErased(const std::vector<uint8_t>& bytes) {
    return static_cast<int>(std::count(bytes.begin(), bytes.end(), 0xFF));
}

void FillSector6(SimDevice& device) {
    const std::vector<uint8_t> zeros(kSectorSize, 0x00);
    device.memory().SetFlash(kSector6, zeros.data(), kSectorSize);
}

// Exchange 1 unlocks, exchange 2 erases sector 6: the cut strikes the erase.
TEST(SimPowerCut, EachKindOfCutLeavesTheEraseAsItsNameSays) {
    struct Case {
        PowerCut cut;
        int erasedBytes;
        uint32_t firmwareKind;  // after power-on
    };
    const Case cases[] = {{PowerCut::RequestLost, 0, 22222},
                          {PowerCut::DoneUnanswered, static_cast<int>(kSectorSize), 11111},
                          {PowerCut::HalfDone, static_cast<int>(kSectorSize / 2), 11111}};
    for (const Case& c : cases) {
        SimDeviceConfig config = TestConfig(2);
        config.powerCutAt = 2;
        config.powerCut = c.cut;
        SimDevice device(config);
        FillSector6(device);
        // The fill must not be left as an open change, since the RequestLost row expects the
        // application to start.
        device.memory().FlashSettled();
        Client client(device);
        ASSERT_TRUE(client.System(wire::kFlashUnlock));
        // The client sees the same silence for all three cuts; the difference shows after
        // power-on.
        EXPECT_FALSE(client.System(wire::kPageErase, 1, 6 * 8, 1));
        EXPECT_TRUE(device.poweredOff());
        EXPECT_FALSE(client.FirmwareKind()) << "a device without power answers nothing";

        SimDeviceConfig fresh = config;
        // With the cut still set, the new device would lose power again at its second exchange.
        fresh.powerCutAt = 0;
        SimDevice back(fresh);
        back.PowerOnWithFlashOf(device);
        Client again(back);
        EXPECT_EQ(again.FirmwareKind(), c.firmwareKind);
        EXPECT_EQ(CountErased(*again.ReadAll(kSector6, kSectorSize)), c.erasedBytes);
    }
}

// The flash file outlives the process: a start after an erase finds it and powers on into the
// boot loader; after a lock the application starts again.
TEST(SimPowerCut, FlashFileKeepsFlashAndTheChangedFlag) {
    testing::ScratchFolder folder("vorix-flashfile");
    SimDeviceConfig config = TestConfig(2);
    config.flashFile = (folder.path() / "flash.bin").string();
    {
        // The inner scope destroys this device, so the next one can learn of the erase from the
        // file alone.
        SimDevice device(config);
        FillSector6(device);  // not written through: a test hook
        Client client(device);
        ASSERT_TRUE(client.System(wire::kFlashUnlock));
        ASSERT_TRUE(client.System(wire::kPageErase, 1, 6 * 8, 1));
    }
    {
        SimDevice device(config);
        Client client(device);
        EXPECT_EQ(client.FirmwareKind(), 11111u);
        EXPECT_EQ(CountErased(*client.ReadAll(kSector6, kSectorSize)),
                  static_cast<int>(kSectorSize));
        ASSERT_TRUE(client.System(wire::kFlashLock));
    }
    SimDevice device(config);
    Client client(device);
    EXPECT_EQ(client.FirmwareKind(), 22222u);
}

}  // namespace
}  // namespace vorix::devsim
