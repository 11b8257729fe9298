// vorixctl flash against a vorix-devsim child that keeps its flash in a file: a packed file is
// flashed and the file holds it afterwards; refusals send nothing; killing the simulator
// mid-run is a power cut after which the device starts its boot loader and a second run
// completes.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "ScratchFolder.h"
#include "devicelink/ByteOrder.h"
#include "devicelink/ConfigBlock.h"
#include "support/ChildProcess.h"
#include "support/LffPacker.h"
#include "support/RunVorixctl.h"

namespace vorix::testing {
namespace {

using Bytes = std::vector<uint8_t>;

// Both a packing input and an expected result: the tests give this number to TestImage and later
// look for it as application_date in the info output. The refusal case uses 2019030401, which
// differs only in its last digit and is turned away as unsuitable for the device.
constexpr uint32_t kNewFirmware = 2019030402;
constexpr size_t kImageOffset = 0x8000;  // in the flash file (flash from 0x08000000)

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A file that cannot be opened gives an empty vector rather than an error, so callers check the
// size before they index into the result.
Bytes ReadAll(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), {});
}

class VorixctlFlash : public ::testing::Test {
  protected:
    // The extra keys are glued straight onto the flash file's path, so they must start with a
    // comma. The new child is constructed before the assignment destroys the old one, so a test
    // ends the previous simulator before it calls this again. A failed ASSERT here leaves only
    // this function, not the calling test.
    void Serve(const std::string& extra = "") {
        simulator_ = std::make_unique<ChildProcess>(std::vector<std::string>{
            VORIX_DEVSIM_PATH, "--device",
            "address=127.0.0.2,name=Flashy,identity=7C7E0000:00000000:00000001,"
            "boot-date=2018100100,restart-silence=200,flash-file=" +
                flashFile_ + extra});
        ASSERT_TRUE(simulator_->started());
        ASSERT_TRUE(simulator_->WaitForOutput("Ctrl-C stops")) << simulator_->printed();
    }
    // Keeps the unpacked image in image_ so that a test can compare the flash with it later. The
    // write is checked with EXPECT because ASSERT cannot be used in a function that returns a
    // value.
    std::string Packed(uint32_t firmwareNumber, const char* name = "new.lff") {
        LffContent content;
        content.image = TestImage(300000, firmwareNumber);
        image_ = content.image;
        const std::string path = (folder_.path() / name).string();
        EXPECT_TRUE(WriteFile(path, PackLff(content)));
        return path;
    }

    // Must stay ahead of flashFile_, whose initialiser uses it. Members are destroyed in reverse
    // order, so the simulator object goes before the folder that holds its flash file.
    ScratchFolder folder_{"vorix-ctl-flash"};
    std::string flashFile_ = (folder_.path() / "flash.bin").string();
    std::unique_ptr<ChildProcess> simulator_;
    Bytes image_;
};

TEST_F(VorixctlFlash, FlashesThePackedFileIntoTheDevice) {
    Serve();
    const std::string file = Packed(kNewFirmware);
    const CtlResult flash = RunVorixctl("flash Flashy " + file);
    ASSERT_EQ(flash.exitCode, 0) << flash.output;
    EXPECT_TRUE(Contains(flash.output, "Reprogramming mode active.")) << flash.output;
    EXPECT_TRUE(Contains(flash.output, "result 0,")) << flash.output;
    // More than the 300000 bytes of the image: the whole area of 0x78000 bytes is programmed,
    // including the part behind the image.
    EXPECT_TRUE(Contains(flash.output, "491520 bytes programmed")) << flash.output;
    const CtlResult info = RunVorixctl("info Flashy --json");
    EXPECT_TRUE(Contains(info.output, "\"application_date\": 2019030402")) << info.output;
    simulator_.reset();

    const Bytes flash_ = ReadAll(flashFile_);
    // Guards the iterator arithmetic below, also when the file was unreadable and came back empty.
    // The sum is 32768 + 491520 = 524288 bytes.
    ASSERT_GE(flash_.size(), kImageOffset + 491520);
    Bytes expected = image_;
    // The 191520 bytes behind the image are expected to read 0xFF.
    expected.resize(491520, 0xFF);
    const Bytes flashed(flash_.begin() + kImageOffset, flash_.begin() + kImageOffset + 491520);
    // The 2 KiB at 0x18000 are taken from the flash itself, so this range cannot fail the
    // comparison with the image; CheckConfigBlock judges it below instead.
    std::memcpy(expected.data() + 0x18000, flashed.data() + 0x18000, 2048);
    // The last 2 KiB of the area (0x77800 + 0x800 = 0x78000) must equal the block found at
    // 0x18000, not the fill bytes.
    std::memcpy(expected.data() + 0x77800, flashed.data() + 0x18000, 2048);
    EXPECT_TRUE(flashed == expected);
    EXPECT_EQ(CheckConfigBlock(flashed.data() + 0x18000), kConfigValid);
}

TEST_F(VorixctlFlash, RefusalsSendNothing) {
    struct Case {
        const char* name;
        std::string extra;
        uint32_t firmwareNumber;
        bool wrongMagic;
        const char* says;
    };
    const Case cases[] = {
        {"wrong file", "", kNewFirmware, true, "Wrong file format!"},
        {"other boot-loader family", "", 2019030401, false, "is not suitable for device"},
        {"first-generation hardware", ",hardware-kind=1", kNewFirmware, false, "2 KiB pages"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Serve(c.extra);
        // Taken once the simulator is up, so whatever it writes to the file while starting is not
        // mistaken for a change made by the command.
        const Bytes before = ReadAll(flashFile_);
        std::string file = Packed(c.firmwareNumber);
        if (c.wrongMagic) {
            Bytes bytes = ReadAll(file);
            // Changes one byte among the first eight and leaves the rest of the packed file
            // intact.
            bytes[7] = '9';
            ASSERT_TRUE(WriteFile(file, bytes));
        }
        const CtlResult flash = RunVorixctl("flash Flashy " + file);
        EXPECT_EQ(flash.exitCode, 7) << flash.output;
        EXPECT_TRUE(Contains(flash.output, c.says)) << flash.output;
        simulator_.reset();
        EXPECT_TRUE(ReadAll(flashFile_) == before) << "the flash changed";
        // Each case starts its simulator without a flash file left by the one before.
        std::remove(flashFile_.c_str());
    }
}

TEST_F(VorixctlFlash, KilledSimulatorIsAPowerCutAndASecondRunCompletes) {
    Serve();
    const std::string file = Packed(kNewFirmware);
    {
        // Started as a child rather than through RunVorixctl, because the test has to act while
        // the flashing is still under way.
        ChildProcess flashing({"env", kLoopbackOnly, VORIX_CTL_PATH, "flash", "Flashy", file});
        // One tenth of the area is programmed at this point, so the kill leaves an incomplete
        // image in the flash file.
        ASSERT_TRUE(flashing.WaitForOutput("programmed 49152 of 491520", 60000))
            << flashing.printed();
        simulator_->Kill();
    }
    // Uses the same flash file, so the new simulator starts from what the killed one had stored.
    Serve();
    const CtlResult info = RunVorixctl("info Flashy --json");
    EXPECT_TRUE(Contains(info.output, "\"firmware_kind_value\": 11111")) << info.output;
    const CtlResult again = RunVorixctl("flash Flashy " + file);
    EXPECT_EQ(again.exitCode, 0) << again.output;
    // The device is already in its boot loader, so the second run has no mode switch to announce.
    EXPECT_FALSE(Contains(again.output, "Switching to reprogramming mode.")) << again.output;
    const CtlResult after = RunVorixctl("info Flashy --json");
    EXPECT_TRUE(Contains(after.output, "\"firmware_kind_value\": 22222")) << after.output;
    EXPECT_TRUE(Contains(after.output, "\"application_date\": 2019030402")) << after.output;
}

}  // namespace
}  // namespace vorix::testing
