/*
 * Runs Vorix_Flash_Firmware against a simulated device and checks the return code, the texts and
 * boxes collected by RecordingFlashPorts, the state of the slot and the bytes left in flash. A run
 * gets either a firmware image or a 2048-byte record, and the record runs go through StoreData.
 * Each test shapes the device configuration before Start, since the device boots from it, and
 * adjusts the slot's connection after Start. Flash contents are read from the device that Stop
 * returns, when the run is over.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ScratchFolder.h"
#include "devicelink/ByteOrder.h"
#include "devicelink/Commands.h"
#include "devicelink/DeviceTable.h"
#include "devicelink/ReconnectWatchdog.h"
#include "devicelink/Transport.h"
#include "devsim/DataSetImage.h"
#include "devsim/SimHost.h"
#include "maintenance/DataSetFixes.h"
#include "maintenance/FirmwareFile.h"
#include "maintenance/FirmwareFlash.h"
#include "support/DeviceAttach.h"
#include "support/FlashedDevice.h"
#include "support/LffPacker.h"
#include "support/RecordingFlashPorts.h"

namespace vorix::testing {
namespace {

using Bytes = std::vector<uint8_t>;
using maintenance::ChangeMask;

constexpr int kSlot = 6;
// Differs from the 2018100100 that Device gives both dates, so finding it in the slot afterwards
// proves that the new firmware was started and asked.
constexpr uint32_t kNewFirmware = 2019030402;
// Offsets into the image are counted from here: 0x18000 is address 0x08020000 and 0x77800 is
// 0x0807F800, the places of the two record copies.
constexpr uint32_t kImageBase = 0x08008000;

// The last byte goes into both the address and the identity, so devices of different tests are not
// taken for one another; 60 gives a first identity word of 0x0F1A003C. Tests that need another
// hardware kind, silence or record state change the returned configuration before starting it.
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

// A failed read is reported, but the vector still comes back at the requested length, so later
// comparisons run and fail as well.
Bytes FlashBytes(const devsim::SimDevice& device, uint32_t address, size_t length) {
    Bytes bytes(length);
    EXPECT_TRUE(device.memory().Read(address, static_cast<uint32_t>(length), bytes.data()));
    return bytes;
}

// The record is taken by value because sealing changes it. The caller's own bytes stay unsealed,
// and a caller that wants to compare them with the flash has to seal them too.
void PutBothCopies(devsim::SimDevice& device, Bytes dataSet) {
    SealConfigBlock(dataSet.data());
    device.memory().SetFlash(kConfigCopyAAddress, dataSet.data(), kConfigBlockSize);
    device.memory().SetFlash(kConfigCopyBAddress, dataSet.data(), kConfigBlockSize);
}

// The loader is given the buffer and the mask by address and the flash run later uses both, so
// they are kept together with the load result and must outlive the run.
struct LoadedFile {
    Bytes buffer = Bytes(maintenance::kLoadBufferSize, 0xFF);
    ChangeMask mask;
    maintenance::FirmwareLoad load;
};

// A VXFF0002 file of a 300,000-byte image through the packer and the reader.
std::unique_ptr<LoadedFile> LoadPackedFile(const LffContent& content) {
    // The folder's lifetime ends with this function, so whatever the run needs has to be in the
    // LoadedFile by then.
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
    FlashedDevice device(config, kSlot);
    // Fixes the update must make: the MAC placeholder, an unset universe.
    devsim::DataSetBytes factory = devsim::FactoryDataSet(config, 41);
    Bytes old(factory.begin(), factory.end());
    PutU32(old.data() + maintenance::kMacFlagsOffset, 1);
    std::memcpy(old.data() + maintenance::kStoredMacOffset, maintenance::kPlaceholderMac, 6);
    // 0xFFFF counts as unset and must come out as 0, while the 7 in the other universe is a valid
    // value that has to survive unchanged.
    PutU16(old.data() + maintenance::kArtNetUniverseOffset, 0xFFFF);
    PutU16(old.data() + maintenance::kDmxToArtNetUniverseOffset, 7);
    PutBothCopies(device.beforeStart(), old);
    SealConfigBlock(old.data());
    ASSERT_TRUE(device.Start());
    // Set to a known mode after the start, so the check after the run can tell that the run put it
    // back.
    device.slot().connection.outputMode.store(kOutputNetworkStreaming);

    LffContent content;
    content.image = TestImage(300000, kNewFirmware);
    content.orMask[400] = 0x41;   // the mask sets a byte the record does not have ...
    content.andMask[273] = 0x00;  // ... and clears one it has
    const auto file = LoadPackedFile(content);

    RecordingFlashPorts ports;
    maintenance::FlashRunContext context = ports.Context(file->mask, 0);
    // The run stamps the record with the current time, which cannot be predicted to the second, so
    // it is bracketed by two readings.
    const int64_t before = UnixTimeNow();
    // The call takes a handle one above the slot index, so slot 6 is passed as 7. No record is
    // given: the one already on the device is carried over.
    const int result = maintenance::Vorix_Flash_Firmware(
        context, kSlot + 1, const_cast<uint8_t*>(file->load.image), 0, nullptr,
        maintenance::kFlashedImageLength, file->load.loadAddress);
    const int64_t after = UnixTimeNow();
    EXPECT_EQ(result, maintenance::kFlashDone);
    // Comparing the whole text at once also pins the order of the messages and their line ends.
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
    // Copy A is taken from the flash itself, so this comparison proves that both places hold the
    // same bytes and that the image surrounds them. Whether those bytes are right is settled below
    // against the record built by hand.
    const Bytes copyA = FlashBytes(sim, kConfigCopyAAddress, kConfigBlockSize);
    std::memcpy(expected.data() + 0x18000, copyA.data(), kConfigBlockSize);
    std::memcpy(expected.data() + 0x77800, copyA.data(), kConfigBlockSize);
    EXPECT_TRUE(flashed == expected);
    EXPECT_EQ(CheckConfigBlock(copyA.data()), kConfigValid);

    // Starts from the record the device booted with and applies each expected change by hand, so a
    // byte the run altered without reason makes the comparison fail.
    Bytes carried = old;
    // The factory record was made with a count of 41, and the run adds one for its own write.
    PutU32(carried.data() + maintenance::kWriteCountOffset, 42);
    PutU32(carried.data() + maintenance::kMacFlagsOffset, 0);
    std::memset(carried.data() + maintenance::kStoredMacOffset, 0xFF, 6);
    PutU16(carried.data() + maintenance::kArtNetUniverseOffset, 0);
    carried[400] = 0x41;
    carried[273] = 0x00;
    const uint32_t stamp = GetU32(copyA.data() + maintenance::kWriteTimestampOffset);
    EXPECT_GE(stamp, static_cast<uint32_t>(before));
    EXPECT_LE(stamp, static_cast<uint32_t>(after));
    // Once the stamp is known to lie within the bracket it is copied over, so the remaining bytes
    // can be compared exactly.
    PutU32(carried.data() + maintenance::kWriteTimestampOffset, stamp);
    // Sealing has to come last, after all the bytes above have their final values.
    SealConfigBlock(carried.data());
    EXPECT_EQ(copyA, carried);
}

// The record is passed by reference because the run raises its write count and seals it in place,
// and callers compare that same buffer with the flash afterwards. With no image, the count-write
// constant stands in the argument where image runs pass 0.
int StoreData(RecordingFlashPorts& ports, const ChangeMask& mask, Bytes& record) {
    maintenance::FlashRunContext context = ports.Context(mask, 1);
    return maintenance::Vorix_Flash_Firmware(context, kSlot + 1, nullptr,
                                             maintenance::kFlashCountWrite, record.data(), 0, 0);
}

// A mask that leaves each record byte as it is. The test with an unchanged record depends on this,
// as a mask that altered a byte would give the run something to write.
ChangeMask NeutralMask() {
    ChangeMask mask;
    mask.Clear();
    return mask;
}

TEST(FirmwareFlash, StoreDataWritesTheCountedRecordIntoBothCopies) {
    FlashedDevice device(Device(61), kSlot);
    ASSERT_TRUE(device.Start());
    // Starting from the record the slot read from the device makes the new name the one difference
    // the run can find.
    Bytes record(device.slot().settings.dataSet, device.slot().settings.dataSet + 2048);
    // Read before the run, which overwrites the count in this same buffer.
    const uint32_t writes = GetU32(record.data() + maintenance::kWriteCountOffset);
    // Copies the 11 letters without a terminator, so the bytes after them stay as they were.
    std::memcpy(record.data() + 304, "second name", 11);
    RecordingFlashPorts ports;
    EXPECT_EQ(StoreData(ports, NeutralMask(), record), maintenance::kFlashDone);
    EXPECT_EQ(ports.progress,
              "Please wait.... do not disconnect power supply!\r\n"
              "Switching to reprogramming mode.\r\n"
              "Reprogramming mode active.\r\n"
              "Flash update successfully completed. Please wait...\r\n"
              "Successfully switched to operating mode.\r\n"
              "\r\nPlease restart ILDA interface and this test program.\r\n");
    EXPECT_EQ(ports.programEnds, 1);
    EXPECT_EQ(GetU32(record.data() + maintenance::kWriteCountOffset), writes + 1);
    EXPECT_EQ(CheckConfigBlock(record.data()), kConfigValid);
    const devsim::SimDevice& sim = device.Stop();
    EXPECT_EQ(FlashBytes(sim, kConfigCopyAAddress, 2048), record);
    EXPECT_EQ(FlashBytes(sim, kConfigCopyBAddress, 2048), record);
    // Between the copies the animation area is written back as it was read: erased here.
    EXPECT_EQ(FlashBytes(sim, kConfigCopyAAddress + 2048, 4096), Bytes(4096, 0xFF));
}

TEST(FirmwareFlash, StoreDataOfAnUnchangedRecordWritesNothing) {
    FlashedDevice device(Device(62), kSlot);
    ASSERT_TRUE(device.Start());
    Bytes record(device.slot().settings.dataSet, device.slot().settings.dataSet + 2048);
    const Bytes unchanged = record;
    RecordingFlashPorts ports;
    // Having nothing to write still counts as done, not as a failure.
    EXPECT_EQ(StoreData(ports, NeutralMask(), record), maintenance::kFlashDone);
    EXPECT_EQ(ports.progress,
              "Please wait.... do not disconnect power supply!\r\n"
              "Dataset unchanged, no need to flash!\r\n");
    // The write count and the stamp must not move either, or the record would differ from the
    // device's at the next attempt.
    EXPECT_EQ(record, unchanged);
    EXPECT_EQ(ports.programEnds, 0);
    EXPECT_TRUE(ports.boxes.empty());
    // No restart means the device was never switched to reprogramming mode.
    EXPECT_EQ(device.Stop().restart().restarts(), 0u);
}

// The erase of the first planned page never answers: the message names the page's number in
// the write order and its index, which shows the order the run chose.
TEST(FirmwareFlash, EraseFailureNamesTheFirstPageOfTheWriteOrder) {
    struct Case {
        const char* name;
        devsim::DataSetStart start;
        bool image;
        const char* message;
    };
    // In the messages the first number is the place in the write order and the one in brackets is
    // the page's index. A record run starts with the older copy: page 7 when copy A is newer, page
    // 5 when copy B is. The newer copy is thus still intact if the run stops at its first page.
    const Case cases[] = {
        {"image", devsim::DataSetStart::BothValid, true,
         "Failed to erase page 1(2). Firmware update cancelled.\r\n"},
        {"record, copy A newer", devsim::DataSetStart::ANewer, false,
         "Failed to erase page 1(7). Firmware update cancelled.\r\n"},
        {"record, copy B newer", devsim::DataSetStart::BNewer, false,
         "Failed to erase page 1(5). Firmware update cancelled.\r\n"},
    };
    uint8_t lastByte = 63;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases use 63, 64 and 65, which keeps them apart from each other and from the tests
        // around them.
        devsim::SimDeviceConfig config = Device(lastByte++);
        config.dataSet = c.start;
        config.silentSystemSub = 2;
        FlashedDevice device(config, kSlot);
        ASSERT_TRUE(device.Start());
        // The erase is never answered, so a short timeout keeps the test from sitting through the
        // normal wait.
        device.slot().connection.exchangeClasses[kClassPageErase].timeoutMs = 20;
        device.slot().connection.outputMode.store(kOutputNetworkStreaming);
        RecordingFlashPorts ports;
        const ChangeMask mask = NeutralMask();
        int result;
        if (c.image) {
            // The content is irrelevant here because the run ends at its first erase, before any
            // of it is written.
            Bytes buffer(maintenance::kFlashedImageLength, 0xFF);
            maintenance::FlashRunContext context = ports.Context(mask, 1);
            result = maintenance::Vorix_Flash_Firmware(
                context, kSlot + 1, buffer.data(), 0, nullptr, maintenance::kFlashedImageLength, 0);
        } else {
            Bytes record(device.slot().settings.dataSet, device.slot().settings.dataSet + 2048);
            // Flipping bits changes the byte whatever its value was. An unchanged record would end
            // the run early as done and never reach the erase.
            record[310] ^= 0x55;
            result = StoreData(ports, mask, record);
        }
        EXPECT_EQ(result, kCommandFailed);
        const std::string& text = ports.progress;
        // Guards the subtraction below, which would wrap around if the text were shorter than the
        // message.
        ASSERT_GE(text.size(), std::strlen(c.message));
        EXPECT_EQ(text.substr(text.size() - std::strlen(c.message)), c.message);
        EXPECT_EQ(ports.programEnds, 0);
        // The output mode has to be put back after a failed run just as after a successful one.
        EXPECT_EQ(device.slot().connection.outputMode.load(), kOutputNetworkStreaming);
    }
}

TEST(FirmwareFlash, HardwareKindOneIsRefusedWithNothingSent) {
    devsim::SimDeviceConfig config = Device(70);
    config.hardwareKind = 1;
    FlashedDevice device(config, kSlot);
    ASSERT_TRUE(device.Start());
    // Makes sure the slot really learned kind 1 from the device, so that the refusals below have
    // the intended cause.
    ASSERT_EQ(device.slot().device.hardwareKind, 1);
    RecordingFlashPorts ports;
    Bytes record(device.slot().settings.dataSet, device.slot().settings.dataSet + 2048);
    // Changed so that the record run has something to write and cannot end as unchanged instead of
    // being refused.
    record[310] ^= 0x55;
    Bytes buffer(maintenance::kFlashedImageLength, 0xFF);
    const ChangeMask mask = NeutralMask();
    maintenance::FlashRunContext context = ports.Context(mask, 1);
    EXPECT_EQ(maintenance::Vorix_Flash_Firmware(context, kSlot + 1, buffer.data(), 0, nullptr,
                                                maintenance::kFlashedImageLength, 0),
              maintenance::kFlashUnsupportedKind);
    EXPECT_EQ(StoreData(ports, mask, record), maintenance::kFlashUnsupportedKind);
    // One box for the image run and one for the record run, while the progress text stays empty
    // because the refusal comes before the first message.
    ASSERT_EQ(ports.boxes.size(), 2u);
    EXPECT_EQ(ports.boxes[0].text, maintenance::kUnsupportedKindText);
    EXPECT_EQ(ports.progress, "");
    const devsim::SimDevice& sim = device.Stop();
    EXPECT_EQ(sim.restart().restarts(), 0u);
    EXPECT_EQ(FlashBytes(sim, kConfigCopyAAddress, 2048),
              Bytes(device.slot().settings.dataSet, device.slot().settings.dataSet + 2048));
}

// A restart that keeps the device silent for longer than the watchdog waits must not get the
// device parked in the middle of a run.
TEST(FirmwareFlash, ALongRestartSilenceDoesNotParkTheDevice) {
    devsim::SimDeviceConfig config = Device(71);
    config.restartSilenceMs = 2600;
    FlashedDevice device(config, kSlot);
    ASSERT_TRUE(device.Start());
    device.slot().connection.outputMode.store(kOutputNetworkStreaming);
    // The count is compared with its value before the run, so parks from earlier tests do not
    // matter.
    const uint32_t parks = WatchdogParkCount();
    Bytes record(device.slot().settings.dataSet, device.slot().settings.dataSet + 2048);
    record[310] ^= 0x55;
    RecordingFlashPorts ports;
    EXPECT_EQ(StoreData(ports, NeutralMask(), record), maintenance::kFlashDone);
    EXPECT_EQ(WatchdogParkCount(), parks);
    // Checks the slot itself as well as the count: it must still be open and in the output mode
    // set before the run.
    EXPECT_EQ(HandleStateOf(kSlot + 1), SlotState::kOpen);
    EXPECT_EQ(device.slot().connection.outputMode.load(), kOutputNetworkStreaming);
}

}  // namespace
}  // namespace vorix::testing
