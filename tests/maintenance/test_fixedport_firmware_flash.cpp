#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "devicelink/ByteOrder.h"
#include "devicelink/Commands.h"
#include "devicelink/DeviceTable.h"
#include "devicelink/Transport.h"
#include "devsim/DataSetImage.h"
#include "devsim/SimHost.h"
#include "maintenance/DataSetFixes.h"
#include "maintenance/FirmwareFile.h"
#include "maintenance/FirmwareFlash.h"
#include "ScratchFolder.h"
#include "support/DeviceAttach.h"
#include "support/LffPacker.h"
#include "support/RecordingFlashPorts.h"

namespace vorix::testing {
namespace {

using Bytes = std::vector<uint8_t>;
using maintenance::ChangeMask;

constexpr int kSlot = 6;
constexpr uint32_t kNewFirmware = 2019030402;
constexpr uint32_t kImageBase = 0x08008000;

devsim::SimDeviceConfig Device(uint8_t lastByte) {
    devsim::SimDeviceConfig config = devsim::DefaultDeviceConfig(1);
    config.address = LoopbackAddress(lastByte);
    config.identity = {0x0F1A0000u + lastByte, 0x22220000u + lastByte, 0x3333};
    config.bootLoaderDate = 2018100100;
    config.applicationDate = 2018100100;
    config.hardwareKind = 2;
    config.restartSilenceMs = 300;
    return config;
}

// A simulated device served in-process and attached to kSlot, its DataSet read.
class FlashedDevice {
  public:
    explicit FlashedDevice(const devsim::SimDeviceConfig& config)
        : host_(std::make_unique<devsim::SimHost>(std::vector<devsim::SimDeviceConfig>{config})) {}
    ~FlashedDevice() { Stop(); }

    devsim::SimDevice& beforeStart() { return host_->stoppedDevice(0); }
    ::testing::AssertionResult Start() {
        std::string error;
        if (!host_->Start(error)) {
            return ::testing::AssertionFailure() << error;
        }
        if (AttachSlot(kSlot, host_->device(0).config().address) != kInfoSupported) {
            return ::testing::AssertionFailure() << "attach";
        }
        attached_ = true;
        DeviceSlot& slot = Devices().slots[kSlot];
        ReadConfigBlock(kSlot, slot.settings.dataSet);
        return ::testing::AssertionSuccess();
    }
    // Detaches and stops the host; the device may then be inspected.
    devsim::SimDevice& Stop() {
        if (attached_) {
            DetachSlot(kSlot);
            attached_ = false;
        }
        host_->Stop();
        return host_->stoppedDevice(0);
    }
    DeviceSlot& slot() { return Devices().slots[kSlot]; }

  private:
    std::unique_ptr<devsim::SimHost> host_;
    bool attached_ = false;
};

Bytes FlashBytes(const devsim::SimDevice& device, uint32_t address, size_t length) {
    Bytes bytes(length);
    EXPECT_TRUE(device.memory().Read(address, static_cast<uint32_t>(length), bytes.data()));
    return bytes;
}

void PutBothCopies(devsim::SimDevice& device, Bytes dataSet) {
    SealConfigBlock(dataSet.data());
    device.memory().SetFlash(kConfigCopyAAddress, dataSet.data(), kConfigBlockSize);
    device.memory().SetFlash(kConfigCopyBAddress, dataSet.data(), kConfigBlockSize);
}

struct LoadedFile {
    Bytes buffer = Bytes(maintenance::kLoadBufferSize, 0xFF);
    ChangeMask mask;
    maintenance::FirmwareLoad load;
};

// A VXFF0002 file of a 300,000-byte image through the packer and the reader.
std::unique_ptr<LoadedFile> LoadPackedFile(const LffContent& content) {
    ScratchFolder folder("vorix-flash");
    const std::string path = (folder.path() / "new.lff").string();
    EXPECT_TRUE(WriteFile(path, PackLff(content)));
    auto file = std::make_unique<LoadedFile>();
    file->load = maintenance::LoadFirmwareFile(path, file->buffer.data(), file->mask);
    EXPECT_EQ(file->load.failure, maintenance::LoadFailure::None);
    return file;
}

TEST(FirmwareFlash, FullUpdateFromAMaskFileCarriesTheDataSetAndRunsTheNewFirmware) {
    const devsim::SimDeviceConfig config = Device(60);
    FlashedDevice device(config);
    // Fixes the update must make: the MAC placeholder, an unset universe.
    devsim::DataSetBytes factory = devsim::FactoryDataSet(config, 41);
    Bytes old(factory.begin(), factory.end());
    PutU32(old.data() + maintenance::kMacFlagsOffset, 1);
    std::memcpy(old.data() + maintenance::kStoredMacOffset, maintenance::kPlaceholderMac, 6);
    PutU16(old.data() + maintenance::kArtNetUniverseOffset, 0xFFFF);
    PutU16(old.data() + maintenance::kDmxToArtNetUniverseOffset, 7);
    PutBothCopies(device.beforeStart(), old);
    SealConfigBlock(old.data());
    ASSERT_TRUE(device.Start());
    device.slot().connection.outputMode.store(kOutputNetworkStreaming);

    LffContent content;
    content.image = TestImage(300000, kNewFirmware);
    content.orMask[400] = 0x41;   // the mask sets a byte the record does not have ...
    content.andMask[273] = 0x00;  // ... and clears one it has
    const auto file = LoadPackedFile(content);

    RecordingFlashPorts ports;
    maintenance::FlashRunContext context = ports.Context(file->mask, 0);
    const int64_t before = UnixTimeNow();
    const int result =
        maintenance::Vorix_Flash_Firmware(context, kSlot + 1, const_cast<uint8_t*>(file->load.image),
                                          0, nullptr, maintenance::kFlashedImageLength,
                                          file->load.loadAddress);
    const int64_t after = UnixTimeNow();
    EXPECT_EQ(result, maintenance::kFlashDone);
    EXPECT_EQ(ports.progress,
              "Please wait.... do not disconnect power supply!\r\n"
              "Switching to reprogramming mode.\r\n"
              "Reprogramming mode active.\r\n"
              "Flash update successfully completed. Please wait...\r\n"
              "Successfully switched to operating mode.\r\n"
              "\r\nPlease restart ILDA interface and this test program.\r\n");
    ASSERT_EQ(ports.boxes.size(), 1u);
    EXPECT_EQ(ports.boxes[0].text,
              "IMPORTANT! Please disconnect ILDA interface from power supply and restart.");
    EXPECT_EQ(ports.boxes[0].caption, "Firmware update finished.");
    EXPECT_EQ(ports.programEnds, 1);
    EXPECT_EQ(ports.dmxUnchecked, 1);
    EXPECT_EQ(ports.bytesPlanned, maintenance::kFlashedImageLength);
    ASSERT_FALSE(ports.bytesShown.empty());
    EXPECT_EQ(ports.bytesShown.back(), maintenance::kFlashedImageLength);
    EXPECT_EQ(device.slot().connection.outputMode.load(), kOutputNetworkStreaming);
    EXPECT_EQ(device.slot().device.info.firmwareKind.load(), maintenance::kFirmwareApplication);
    EXPECT_EQ(device.slot().device.info.applicationDate, kNewFirmware);

    const devsim::SimDevice& sim = device.Stop();
    EXPECT_EQ(sim.flash().protectionLevel(), 0);
    // The flash holds the image padded with 0xFF and the carried record in both copy places.
    const Bytes flashed = FlashBytes(sim, kImageBase, maintenance::kFlashedImageLength);
    Bytes expected = content.image;
    expected.resize(maintenance::kFlashedImageLength, 0xFF);
    const Bytes copyA = FlashBytes(sim, kConfigCopyAAddress, kConfigBlockSize);
    std::memcpy(expected.data() + 0x18000, copyA.data(), kConfigBlockSize);
    std::memcpy(expected.data() + 0x77800, copyA.data(), kConfigBlockSize);
    EXPECT_TRUE(flashed == expected);
    EXPECT_EQ(CheckConfigBlock(copyA.data()), kConfigValid);

    Bytes carried = old;
    PutU32(carried.data() + maintenance::kWriteCountOffset, 42);
    PutU32(carried.data() + maintenance::kMacFlagsOffset, 0);
    std::memset(carried.data() + maintenance::kStoredMacOffset, 0xFF, 6);
    PutU16(carried.data() + maintenance::kArtNetUniverseOffset, 0);
    carried[400] = 0x41;
    carried[273] = 0x00;
    const uint32_t stamp = GetU32(copyA.data() + maintenance::kWriteTimestampOffset);
    EXPECT_GE(stamp, static_cast<uint32_t>(before));
    EXPECT_LE(stamp, static_cast<uint32_t>(after));
    PutU32(carried.data() + maintenance::kWriteTimestampOffset, stamp);
    SealConfigBlock(carried.data());
    EXPECT_EQ(copyA, carried);
}

}  // namespace
}  // namespace vorix::testing
