// A slot is reused by the next device opened after a close: nothing the earlier occupant told
// the program (reply header format, DMX values sent) may decide how the new one is driven.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devicelink/Commands.h"
#include "devicelink/DeviceClose.h"
#include "devicelink/DeviceInfo.h"
#include "devicelink/DeviceLink.h"
#include "devicelink/DeviceOpen.h"
#include "devicelink/DeviceTable.h"
#include "devicelink/Packets.h"
#include "devsim/SimHost.h"
#include "support/DeviceAttach.h"
#include "support/OpenedDevice.h"

namespace vorix::testing {
namespace {

// A device with a 32-byte reply header and one whose firmware date keeps the header format the
// slot had; on its own the second talks with 24-byte headers.
devsim::SimDeviceConfig NewFirmware(uint8_t lastByte) {
    devsim::SimDeviceConfig config = devsim::DefaultDeviceConfig(lastByte);
    config.address = LoopbackAddress(lastByte);
    config.identity = {0x51070000u, 0, lastByte};
    config.answer = devsim::AnswerForm::Short;
    return config;
}

devsim::SimDeviceConfig OldFirmware(uint8_t lastByte) {
    devsim::SimDeviceConfig config = NewFirmware(lastByte);
    config.name = "OldFw";
    config.hardwareKind = 1;
    config.applicationDate = 2012010101;
    config.bootLoaderDate = 2012031000;
    return config;
}

class SlotReuse : public ::testing::Test {
  protected:
    void SetUp() override { InitDeviceLink(); }
    void TearDown() override {
        for (DeviceHandle handle : open_) {
            CloseDevice(handle, close_options::kNoBlanking | close_options::kNoControlRecord);
        }
        if (host_) {
            host_->Stop();
        }
    }

    void Serve(std::vector<devsim::SimDeviceConfig> devices) {
        host_ = std::make_unique<devsim::SimHost>(std::move(devices));
        std::string error;
        ASSERT_TRUE(host_->Start(error)) << error;
    }
    DeviceHandle Open(const devsim::SimDeviceConfig& config) {
        DeviceInfo record{};
        record.address = config.address;
        const DeviceHandle handle = OpenDevice(record, 0, 0);
        if (handle != 0) {
            open_.push_back(handle);
        }
        return handle;
    }
    void Close(DeviceHandle handle) {
        EXPECT_EQ(CloseDevice(handle, 0), 0);
        std::erase(open_, handle);
    }

    std::unique_ptr<devsim::SimHost> host_;
    std::vector<DeviceHandle> open_;
};

TEST_F(SlotReuse, EachDeviceTalksWithItsOwnReplyHeaderInEitherOrder) {
    struct Case {
        const char* order;
        bool oldFirst;
    };
    for (const Case& c : {Case{"new firmware first", false}, Case{"old firmware first", true}}) {
        SCOPED_TRACE(c.order);
        const devsim::SimDeviceConfig newer = NewFirmware(c.oldFirst ? 61 : 60);
        const devsim::SimDeviceConfig older = OldFirmware(c.oldFirst ? 63 : 62);
        Serve({newer, older});
        const devsim::SimDeviceConfig& first = c.oldFirst ? older : newer;
        const devsim::SimDeviceConfig& second = c.oldFirst ? newer : older;

        const DeviceHandle firstHandle = Open(first);
        ASSERT_NE(firstHandle, 0);
        Close(firstHandle);
        const DeviceHandle secondHandle = Open(second);
        ASSERT_EQ(secondHandle, firstHandle) << "the freed slot is taken again";
        const DeviceSlot& slot = Devices().slots[secondHandle - 1];
        EXPECT_EQ(slot.device.replyHeaderLength, c.oldFirst ? 32 : 24);
        EXPECT_EQ(slot.device.hardwareKind, second.hardwareKind);
        EXPECT_EQ(slot.device.info.applicationDate, second.applicationDate);
        EXPECT_NE(SlotOfDevice(secondHandle), kNoDevice);
        // The new occupant answers commands.
        uint8_t word[4];
        EXPECT_EQ(ReadMemory(secondHandle - 1, second.ramStagingAddress, word, 4, 2), kCommandOk);
        Close(secondHandle);
        host_->Stop();
    }
}

TEST_F(SlotReuse, TheFirstDmxValuesForANewDeviceGoOutWhateverTheLastOneWasSent) {
    const devsim::SimDeviceConfig left = NewFirmware(64);
    const devsim::SimDeviceConfig right = NewFirmware(65);
    Serve({left, right});
    std::vector<uint8_t> values(513, 0);
    values[1] = 200;
    values[7] = 9;

    const DeviceHandle first = Open(left);
    ASSERT_NE(first, 0);
    ASSERT_EQ(SetDmxOutput(first, values.data(), values.size()), kDmxChanged);
    ASSERT_GE(WaitFor([&] { return host_->device(0).counters().dmxOutputWrites > 0; }, 1000), 0);
    Close(first);

    const DeviceHandle second = Open(right);
    ASSERT_EQ(second, first);
    EXPECT_EQ(SetDmxOutput(second, values.data(), values.size()), kDmxChanged);
    EXPECT_GE(WaitFor([&] { return host_->device(1).counters().dmxOutputWrites > 0; }, 1000), 0);
    // Once set, the same values again are unchanged.
    EXPECT_EQ(SetDmxOutput(second, values.data(), values.size()), kDmxUnchanged);
    Close(second);
    host_->Stop();
    const auto& received = host_->stoppedDevice(1).dmx().output();
    EXPECT_EQ(std::vector<uint8_t>(received.begin(), received.end()), values);
}

// What the program keeps for a projector (its correction, the sample rings and their counters)
// is not the device's to reset: the watchdog's reopen relies on it.
TEST_F(SlotReuse, CorrectionAndSampleRingsSurviveAReopen) {
    const devsim::SimDeviceConfig device = NewFirmware(68);
    Serve({device});
    const DeviceHandle first = Open(device);
    ASSERT_NE(first, 0);
    DeviceSlot& slot = Devices().slots[first - 1];
    slot.correction.changedTime = 4242;
    slot.samples.recordingRing.writeCounter.store(777);
    Close(first);
    ASSERT_EQ(Open(device), first);
    EXPECT_EQ(slot.correction.changedTime, 4242u);
    EXPECT_EQ(slot.samples.recordingRing.writeCounter.load(), 777u);
}

// The device answers everything but the control record that puts it into network mode: it is
// open, not usable, says why, and can be closed.
TEST_F(SlotReuse, AnUnconfirmedNetworkModeLeavesAnOpenButUnusableHandle) {
    devsim::SimDeviceConfig config = NewFirmware(66);
    config.unansweredCommand = wire::kControl;
    devsim::SimDeviceConfig fine = NewFirmware(67);
    Serve({config, fine});

    const DeviceHandle handle = Open(config);
    ASSERT_NE(handle, 0);
    EXPECT_EQ(StartUpOf(handle), StartUp::kNotConfirmed);
    EXPECT_EQ(SlotOfDevice(handle), kNoDevice);
    Close(handle);
    EXPECT_EQ(StartUpOf(handle), StartUp::kNotAsked) << "closed";

    const DeviceHandle next = Open(fine);
    ASSERT_EQ(next, handle);
    EXPECT_EQ(StartUpOf(next), StartUp::kConfirmed);
    EXPECT_NE(SlotOfDevice(next), kNoDevice);
}

}  // namespace
}  // namespace vorix::testing
