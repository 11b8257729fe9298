// The station's decisions without devices: which step a pass takes, the status line of a
// record, and the packed test picture.
#include <gtest/gtest.h>

#include <string>

#include "maintenance/BatchRecord.h"
#include "maintenance/BatchTestPicture.h"

namespace vorix::maintenance {
namespace {

using namespace batch_bits;

// The version the station wants on the devices, passed to the calls as the image and compared with
// what a record reports.
constexpr uint32_t kImage = 2019030401;
// The kind tells which program the device is running. The same record leads to different steps for
// the two: at the target version the application is tested, while the boot loader gives
// NothingToDo.
constexpr uint32_t kBoot = 11111;
constexpr uint32_t kApp = 22222;

// The defaults give a device that no refusal applies to: protection level 1, page kind 2 and a
// boot loader version that is accepted. Each case then changes only what it is about.
BatchRecord Record(uint32_t state, uint32_t firmware, uint32_t target, int32_t level = 1) {
    BatchRecord record;
    record.identity[0] = 1;
    record.state = state;
    record.firmware = firmware;
    record.target = target;
    record.protectionLevel = level;
    record.bootLoader = 2013011900;
    record.flashPageKind = 2;
    return record;
}

TEST(BatchPassStep, FollowsTheRecordAndTheRunningFirmware) {
    struct Case {
        const char* name;
        BatchRecord record;
        uint32_t kind;
        PassStep step;
        // Cases that leave the address out get 0 and so pass the address check.
        uint32_t loadAddress = 0;  // of the image; 0 reads as 0x08008000
    };
    // Page kind 1 is the one refused for its 2 KiB pages. The three records differ from the
    // default in one property each, except kindOneLater, which also has a step behind it.
    BatchRecord kindOne = Record(0, 2018100100, 2018100101);
    kindOne.flashPageKind = 1;
    BatchRecord newerFamily = Record(0, 2018100100, 2018100101);
    newerFamily.bootLoader = 2018100100;
    // With kStep1 set this is no longer the first pass, so the page kind that was refused before
    // does not stop the programming.
    BatchRecord kindOneLater = kindOne;
    kindOneLater.state = kStep1;
    // Levels 0 and -1 (unknown) lead to Protect, levels 1 and 2 go straight to Program. The last
    // case fixes the order of the refusals: both the page kind and the load address are wrong, and
    // the page kind is the one reported. A device that was never programmed is still refused when
    // the image would load at 0x08000000.
    const Case cases[] = {
        {"first pass, 2 KiB pages", kindOne, kApp, PassStep::RefuseKind},
        {"first pass, unsuited boot loader", newerFamily, kApp, PassStep::RefuseBootLoader},
        {"refusals only at the first pass", kindOneLater, kBoot, PassStep::Program},
        {"application, not at target", Record(0, 2018100100, 2018100101), kApp,
         PassStep::EnterBootLoader},
        {"boot loader, protection 0", Record(kStep1, 2013011900, 2018100101, 0), kBoot,
         PassStep::Protect},
        {"boot loader, protection unknown", Record(kStep1, 2013011900, 2018100101, -1), kBoot,
         PassStep::Protect},
        {"boot loader, protection 1", Record(kStep2, 2013011900, 2018100101, 1), kBoot,
         PassStep::Program},
        {"boot loader, protection 2", Record(kStep2, 2013011900, 2018100101, 2), kBoot,
         PassStep::Program},
        {"application at target", Record(kProgrammed, kImage, kImage), kApp, PassStep::Test},
        {"boot loader reporting the target", Record(kProgrammed, kImage, kImage), kBoot,
         PassStep::NothingToDo},
        {"never programmed", Record(0, kNeverProgrammed, 0), kBoot, PassStep::Program},
        {"image at 0x08008000", Record(0, 2018100100, 2018100101), kApp, PassStep::EnterBootLoader,
         0x08008000},
        {"image loaded above the erased pages", Record(0, 2018100100, 2018100101), kApp,
         PassStep::RefuseLoadAddress, 0x08010000},
        {"image loaded over the boot loader", Record(0, kNeverProgrammed, 0), kBoot,
         PassStep::RefuseLoadAddress, 0x08000000},
        {"2 KiB pages named first", kindOne, kApp, PassStep::RefuseKind, 0x08010000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChoosePassStep(c.record, c.kind, kImage, c.loadAddress), c.step) << c.name;
    }
}

TEST(BatchLine, ListsStepsErrorsAndTheEnd) {
    struct Case {
        uint32_t state;
        uint16_t statusWord;
        const char* rest;
    };
    // Errors are listed in front of the closing words, and a single one turns success into
    // FINISHED WITH ERROR. kPassAgain, kProgramming and kPictureShown add no text. The status word
    // counts as well as the state: without kStatusCardPresent the card is reported missing, and
    // 0x200 reports the DIP switches.
    const Case cases[] = {
        {kStep1 | kPassAgain, kStatusCardPresent, "Step 1. "},
        {kStep2, kStatusCardPresent, "Step 2. "},
        {kStep3 | kProgramming, kStatusCardPresent, "Step 3. "},
        {kProgrammed | kTestDone | kCardReadable, kStatusCardPresent, "FINISHED WITH SUCCESS!"},
        {kProgrammed | kTestDone, 0, "ERROR:No SD-Card! FINISHED WITH ERROR!"},
        {kProgrammed | kTestDone, kStatusCardPresent | 0x200,
         "ERROR:DIP switches not OFF! "
         "FINISHED WITH ERROR!"},
        {kProgrammed | kTestDone | kCardError, kStatusCardPresent,
         "ERROR:SD-Card ERR, FINISHED WITH ERROR!"},
        {kNothingToDo, kStatusCardPresent, " NOTHING TO DO!"},
        {kRefusedKind, kStatusCardPresent, "REFUSED: 2 KiB flash pages, not programmed here!"},
        {kRefusedBootLoader, kStatusCardPresent,
         "REFUSED: Firmware 2019030401 is not suitable for device with bootloader 2013011900 !"},
        {kRefusedLoadAddress, kStatusCardPresent,
         "REFUSED: image not loaded at 0x08008000, not programmed here!"},
        {kProgrammed | kTestDone | kCardReadable | kPictureShown, kStatusCardPresent,
         "FINISHED WITH SUCCESS!"},
    };
    for (const Case& c : cases) {
        BatchRecord record = Record(c.state, 0, 0);
        // Three values that show the format: each identity word becomes eight upper-case
        // hexadecimal digits with leading zeros, so 0x12 prints as 00000012.
        record.identity[0] = 0x00ABCDEF;
        record.identity[1] = 0x12;
        record.identity[2] = 0xFFFFFFFF;
        record.statusWord = c.statusWord;
        EXPECT_EQ(BatchDeviceLine(record, kImage),
                  std::string("Device 00ABCDEF-00000012-FFFFFFFF: ") + c.rest + "\r\n");
    }
}

TEST(BatchStatus, CountsThenOneLinePerPresentRecord) {
    // The middle record keeps the presence Record leaves it with and must not appear in the text.
    // The other two have 20 and 1, and both are listed alike.
    BatchRecord records[3] = {Record(kStep1, 0, 0), Record(0, 0, 0), Record(kStep2, 0, 0)};
    records[0].presence = 20;
    records[0].statusWord = kStatusCardPresent;
    records[2].presence = 1;
    records[2].identity[0] = 2;
    records[2].statusWord = kStatusCardPresent;
    // The three counts are handed in and printed as they are, not worked out from the records: 5
    // devices are reported with only 3 records passed.
    EXPECT_EQ(BatchStatusText(kImage, {5, 2, 2}, records, 3),
              "Firmware to be flashed: 2019030401\r\n"
              "Connected devices:5, Unprogrammed devices:2, Opened devices:2\r\n\r\n"
              "Device 00000001-00000000-00000000: Step 1. \r\n"
              "Device 00000002-00000000-00000000: Step 2. \r\n");
}

// The third byte is shared, its low nibble going to x and its high nibble to y. A colour byte
// becomes the high byte of its 16-bit value, so 0x11 reads 0x1100.
TEST(BatchTestPicture, UnpacksTwelveBitPositionsAndByteColours) {
    const uint8_t packed[6] = {0x34, 0x78, 0x9A, 0x11, 0x22, 0x33};
    const LaserPoint point = UnpackTestPoint(packed);
    EXPECT_EQ(point.x, 0xA340);  // 0x34 | 0xA << 8, shifted by 4
    EXPECT_EQ(point.y, 0x9780);  // 0x78 | 0x9 << 8, shifted by 4
    EXPECT_EQ(point.red, 0x1100);
    EXPECT_EQ(point.green, 0x2200);
    EXPECT_EQ(point.blue, 0x3300);
    // The four channels are joined by OR, so one that is not zero is enough to fail the check.
    EXPECT_EQ(point.channel[0] | point.channel[1] | point.channel[2] | point.channel[3], 0);
    // No point of the picture is dark.
    LaserPoint picture[kTestPicturePoints];
    UnpackTestPicture(picture);
    for (const LaserPoint& p : picture) {
        ASSERT_NE(p.red | p.green | p.blue, 0);
    }
}

}  // namespace
}  // namespace vorix::maintenance
