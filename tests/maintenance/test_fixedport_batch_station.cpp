// The programming station against simulated devices that come and go on loopback: second- and
// first-generation hardware, a sampler (HardwareId 4), a device without card and with DIP
// switches on, a boot loader outside the accepted ones, one the image does not suit, a
// never-programmed device that arrives late, and one whose simulator is killed while it is
// flashed and started again from its flash file. Each ends with its exact status line.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ScratchFolder.h"
#include "devicelink/ConfigBlock.h"
#include "devicelink/DeviceLink.h"
#include "devsim/ControlState.h"
#include "devsim/DeviceKeys.h"
#include "devsim/SimHost.h"
#include "maintenance/BatchStation.h"
#include "maintenance/BatchTestPicture.h"
#include "maintenance/FlashPlan.h"
#include "support/ChildProcess.h"
#include "support/LffPacker.h"
#include "support/PlayOut.h"

namespace vorix::testing {
namespace {

using namespace maintenance;
using Bytes = std::vector<uint8_t>;

// For boot loaders outside the newer family; an application must end in 01 to be opened.
constexpr uint32_t kImageNumber = 2019030401;
constexpr uint32_t kFlashBase = 0x08000000;
constexpr size_t kImageOffset = 0x8000;  // of the application image in the flash file
constexpr size_t kBootLoaderBytes = 0x8000;

devsim::SimDeviceConfig Device(const std::string& spec) {
    devsim::SimDeviceConfig config;
    std::string error;
    EXPECT_TRUE(devsim::ApplyDeviceSpec(
        "restart-silence=100,erase-busy=5,boot-date=2013011900," + spec, config, error))
        << error;
    return config;
}

std::string Line(const char* identity, const std::string& rest) {
    return std::string("Device ") + identity + ": " + rest + "\r\n";
}

std::string Dump(BatchStation& station) {
    std::string out;
    for (const BatchRow& row : station.Rows()) {
        char line[160];
        std::snprintf(line, sizeof line, "%08X state %03X result %d fw %u target %u kind %d\n",
                      row.record.identity[0], row.record.state, row.record.lastResult,
                      row.record.firmware, row.record.target, row.record.hardwareKind);
        out += line;
    }
    return out;
}

Bytes ReadAll(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), {});
}

Bytes DeviceFlash(devsim::SimDevice& device, uint32_t address, size_t length) {
    Bytes bytes(length);
    EXPECT_TRUE(device.memory().Read(address, static_cast<uint32_t>(length), bytes.data()));
    return bytes;
}

class BatchStationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        InitDeviceLink();
        ASSERT_TRUE(folder_.ok());
        std::filesystem::create_directories(card_);
        LffContent content;
        content.image = TestImage(300000, kImageNumber);
        ASSERT_TRUE(WriteFile(lff_, PackLff(content)));
        // What a programmed device must hold: the image padded with 0xFF, its DataSet sealed
        // at both places.
        expected_ = content.image;
        expected_.resize(kBatchProgramLength, 0xFF);
        SealConfigBlock(expected_.data() + kImageCopyAOffset);
        std::memcpy(expected_.data() + kImageCopyBOffset, expected_.data() + kImageCopyAOffset,
                    kConfigBlockSize);
    }

    // Scans once every 200 ms until done() or the time runs out.
    template <typename Done>
    bool ScanUntil(BatchStation& station, Done done, int seconds = 60) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < end) {
            station.Scan();
            if (done()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return false;
    }

    ScratchFolder folder_{"vorix-batch"};
    std::string card_ = (folder_.path() / "card").string();
    std::string lff_ = (folder_.path() / "station.lff").string();
    Bytes expected_;
};

TEST_F(BatchStationTest, DevicesThatComeAndGoEndWithTheirLines) {
    const std::string card = ",sd-card=" + card_;
    std::vector<devsim::SimDeviceConfig> first = {
        // Second generation, protection still 0: steps 1, 2 and 3, then the test picture.
        Device("address=127.0.0.2,identity=B0000001:00000000:00000001,protection=0" + card),
        // First generation: refused before anything is changed.
        Device("address=127.0.0.3,identity=B0000002:00000000:00000002,hardware-kind=1,"
               "protection=0" +
               card),
        // A sampler: control records instead of the picture.
        Device("address=127.0.0.4,identity=B0000003:00000000:00000003,hardware-id=4" + card),
        // No card, DIP switches on.
        Device("address=127.0.0.5,identity=B0000004:00000000:00000004,dip-switches=0x005"),
        // A boot loader the station does not know: counted, never opened.
        Device("address=127.0.0.6,identity=B0000005:00000000:00000005,boot-date=2012031000"),
        // The newer family takes only numbers ending in 02: refused.
        Device("address=127.0.0.7,identity=B0000006:00000000:00000006,boot-date=2018100100" + card),
    };
    const std::vector<Bytes> flashBefore = [&] {
        std::vector<Bytes> before;
        for (const auto& config : first) {
            devsim::SimDevice device(config);
            before.push_back(DeviceFlash(device, kFlashBase, 0x80000));
        }
        return before;
    }();
    devsim::SimHost host(first);
    std::string error;
    ASSERT_TRUE(host.Start(error)) << error;

    BatchStation station;
    ASSERT_TRUE(station.Start(lff_));
    EXPECT_EQ(station.imageNumber(), kImageNumber);

    // Devices that restart fall silent for a while: count them at the first scan.
    station.Scan();
    EXPECT_NE(station.StatusText().find("Connected devices:6, Unprogrammed devices:0"),
              std::string::npos)
        << station.StatusText();

    // The never-programmed device arrives late.
    devsim::SimHost late(
        {Device("address=127.0.0.8,identity=B0000007:00000000:00000007,programmed=no" + card)});
    ASSERT_TRUE(late.Start(error)) << error;
    station.Scan();
    EXPECT_NE(station.StatusText().find(", Unprogrammed devices:1,"), std::string::npos)
        << station.StatusText();

    const auto finished = [&] {
        const std::string text = station.StatusText();
        return station.RunningPasses() == 0 &&
               text.find(Line("B0000001-00000000-00000001", "FINISHED WITH SUCCESS!")) !=
                   std::string::npos &&
               text.find("B0000003-00000000-00000003: FINISHED") != std::string::npos &&
               text.find("B0000004-00000000-00000004: ERROR") != std::string::npos &&
               text.find("B0000007-00000000-00000007: FINISHED") != std::string::npos;
    };
    ASSERT_TRUE(ScanUntil(station, finished)) << station.StatusText() << Dump(station);
    station.WaitForPasses();
    const std::string text = station.StatusText();

    EXPECT_EQ(text.substr(0, text.find("\r\n\r\n") + 4),
              "Firmware to be flashed: 2019030401\r\n"
              "Connected devices:7, Unprogrammed devices:0, Opened devices:6\r\n\r\n");
    const std::string lines[] = {
        Line("B0000001-00000000-00000001", "FINISHED WITH SUCCESS!"),
        Line("B0000002-00000000-00000002", "REFUSED: 2 KiB flash pages, not programmed here!"),
        Line("B0000003-00000000-00000003", "FINISHED WITH SUCCESS!"),
        Line("B0000004-00000000-00000004",
             "ERROR:No SD-Card! ERROR:DIP switches not OFF! FINISHED WITH ERROR!"),
        Line("B0000006-00000000-00000006",
             "REFUSED: Firmware 2019030401 is not suitable for device with bootloader "
             "2018100100 !"),
        Line("B0000007-00000000-00000007", "FINISHED WITH SUCCESS!"),
    };
    for (const std::string& line : lines) {
        EXPECT_NE(text.find(line), std::string::npos) << line << "\nin\n" << text;
    }
    EXPECT_EQ(text.find("B0000005"), std::string::npos) << text;

    // Leaving batch mode darkens the three devices that show the test picture.
    EXPECT_EQ(station.Stop(), 3);
    host.Stop();
    late.Stop();
    struct Programmed {
        devsim::SimDevice* device;
        bool picture;
    };
    for (const Programmed& p :
         {Programmed{&host.stoppedDevice(0), true}, Programmed{&host.stoppedDevice(2), false},
          Programmed{&host.stoppedDevice(3), true}, Programmed{&late.stoppedDevice(0), true}}) {
        SCOPED_TRACE(p.device->config().identity[0]);
        devsim::SimDevice& device = *p.device;
        EXPECT_TRUE(DeviceFlash(device, kFlashBase + kImageOffset, kBatchProgramLength) ==
                    expected_);
        EXPECT_EQ(device.flash().protectionLevel(), 1);
        EXPECT_EQ(device.config().applicationDate, kImageNumber);
        // The picture played whole after the restart into the new firmware, and a blank
        // frame after it; the sampler reports its state as capturing instead.
        const devsim::DecodedFrame& last = p.picture ? FrameOncePlayedOut(device, IsBlankFrame)
                                                     : device.player().LastPlayedFrame();
        const std::vector<devsim::PlayStart>& log = device.player().playLog();
        const auto picture = std::find_if(log.begin(), log.end(), [](const devsim::PlayStart& s) {
            return s.points == kTestPicturePoints;
        });
        EXPECT_EQ(picture != log.end(), p.picture);
        if (p.picture) {
            ASSERT_FALSE(log.empty());
            EXPECT_LT(picture - log.begin(), static_cast<long>(log.size()) - 1);
            ASSERT_EQ(last.points.size(), 1u);
            EXPECT_EQ(last.points[0].red | last.points[0].green | last.points[0].blue, 0);
        } else {
            EXPECT_EQ(device.control().deviceState(), devsim::ControlState::kCaptureReportedState);
            EXPECT_EQ(device.control().lastRecord().dmxInput, 14);
            EXPECT_EQ(device.control().lastRecord().dmxAuxSize, 513);
        }
    }
    // Refused and unknown devices: flash and protection as they were.
    for (size_t i : {1u, 4u, 5u}) {
        SCOPED_TRACE(i);
        devsim::SimDevice& device = host.stoppedDevice(i);
        EXPECT_TRUE(DeviceFlash(device, kFlashBase, 0x80000) == flashBefore[i]);
        EXPECT_EQ(device.flash().protectionLevel(), first[i].protectionLevel);
        EXPECT_EQ(device.restart().restarts(), 0u);
    }
}

TEST_F(BatchStationTest, KilledMidProgrammingComesBackAndFinishes) {
    const std::string flashFile = (folder_.path() / "flash.bin").string();
    const std::string spec =
        "address=127.0.0.2,identity=B0000011:00000000:00000011,restart-silence=100,"
        "erase-busy=5,boot-date=2013011900,sd-card=" +
        card_ + ",flash-file=" + flashFile;
    auto simulator = std::make_unique<ChildProcess>(
        std::vector<std::string>{VORIX_DEVSIM_PATH, "--device", spec});
    ASSERT_TRUE(simulator->WaitForOutput("Ctrl-C stops")) << simulator->printed();
    const Bytes bootLoader = [&] {
        Bytes flash = ReadAll(flashFile);
        flash.resize(kBootLoaderBytes);
        return flash;
    }();

    BatchStation station;
    ASSERT_TRUE(station.Start(lff_));
    const auto programmingHalfWay = [&] {
        for (const BatchRow& row : station.Rows()) {
            if (row.record.programmed >= 3 * kSectorBytes) {
                return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(ScanUntil(station, programmingHalfWay)) << station.StatusText();
    simulator->Kill();
    simulator.reset();

    // Cut in step 3: no success, the boot loader intact, one stored DataSet copy valid.
    const Bytes cut = ReadAll(flashFile);
    ASSERT_GE(cut.size(), 0x80000u);
    EXPECT_TRUE(Bytes(cut.begin(), cut.begin() + kBootLoaderBytes) == bootLoader);
    const bool copyAValid = CheckConfigBlock(cut.data() + 0x20000) == kConfigValid;
    const bool copyBValid = CheckConfigBlock(cut.data() + 0x7F800) == kConfigValid;
    EXPECT_TRUE(copyAValid || copyBValid);
    station.WaitForPasses();
    station.Scan();
    EXPECT_EQ(station.StatusText().find("SUCCESS"), std::string::npos) << station.StatusText();

    simulator = std::make_unique<ChildProcess>(
        std::vector<std::string>{VORIX_DEVSIM_PATH, "--device", spec});
    ASSERT_TRUE(simulator->WaitForOutput("Ctrl-C stops")) << simulator->printed();
    const auto finished = [&] {
        return station.StatusText().find(Line("B0000011-00000000-00000011",
                                              "FINISHED WITH SUCCESS!")) != std::string::npos;
    };
    ASSERT_TRUE(ScanUntil(station, finished)) << station.StatusText();
    station.WaitForPasses();
    simulator.reset();
    const Bytes flash = ReadAll(flashFile);
    ASSERT_GE(flash.size(), kImageOffset + kBatchProgramLength);
    EXPECT_TRUE(Bytes(flash.begin() + kImageOffset,
                      flash.begin() + kImageOffset + kBatchProgramLength) == expected_);
    EXPECT_TRUE(Bytes(flash.begin(), flash.begin() + kBootLoaderBytes) == bootLoader);
}

TEST_F(BatchStationTest, ImageLoadedElsewhereIsRefusedBeforeAnythingChanges) {
    // Step 3 erases from 0x08008000 on: an image for another address is never flashed.
    LffContent content;
    content.image = TestImage(300000, kImageNumber);
    content.loadAddress = 0x08010000;
    const std::string lff = (folder_.path() / "elsewhere.lff").string();
    ASSERT_TRUE(WriteFile(lff, PackLff(content)));
    const devsim::SimDeviceConfig config = Device(
        "address=127.0.0.2,identity=B0000021:00000000:00000021,protection=0,sd-card=" + card_);
    const Bytes before = [&] {
        devsim::SimDevice device(config);
        return DeviceFlash(device, kFlashBase, 0x80000);
    }();
    devsim::SimHost host({config});
    std::string error;
    ASSERT_TRUE(host.Start(error)) << error;

    BatchStation station;
    ASSERT_TRUE(station.Start(lff));
    const std::string line = Line("B0000021-00000000-00000021",
                                  "REFUSED: image not loaded at 0x08008000, not programmed here!");
    ASSERT_TRUE(ScanUntil(station, [&] {
        return station.RunningPasses() == 0 && station.StatusText().find(line) != std::string::npos;
    })) << station.StatusText();
    EXPECT_EQ(station.Rows().at(0).record.state & batch_bits::kRefusedLoadAddress,
              batch_bits::kRefusedLoadAddress);
    host.Stop();
    devsim::SimDevice& device = host.stoppedDevice(0);
    EXPECT_TRUE(DeviceFlash(device, kFlashBase, 0x80000) == before);
    EXPECT_EQ(device.flash().protectionLevel(), 0);
    EXPECT_EQ(device.restart().restarts(), 0u);
}

TEST_F(BatchStationTest, UnreadableFileStartsNothing) {
    BatchStation station;
    EXPECT_FALSE(station.Start((folder_.path() / "missing.lff").string()));
    EXPECT_FALSE(station.started());
}

}  // namespace
}  // namespace vorix::testing
