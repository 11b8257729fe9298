// vorixctl artnet record with --dmx-input against a vorix-devsim child whose DMX input counts
// the inputs it attached: the recording holds that input under the Art-Net universe of the
// device's stored settings, one record per new input, and names no sender.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "ScratchFolder.h"
#include "artnet/VapFile.h"
#include "devicelink/ByteOrder.h"
#include "support/ChildProcess.h"
#include "support/RunVorixctl.h"

namespace vorix {
namespace {

using testing::ChildProcess;

constexpr size_t kInputBytes = 64;  // start code included
// Needs more than one byte on purpose: cut down to its low byte, it would become 7 and the
// comparison would fail. The simulator receives it in decimal, as 263.
constexpr uint16_t kUniverse = 0x0107;

class VorixctlArtNet : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.ok());
        simulator_ = std::make_unique<ChildProcess>(std::vector<std::string>{
            VORIX_DEVSIM_PATH, "--device",
            "address=127.0.0.2,name=DmxIn,identity=7A7A0000:00000000:00000001,dmx-input=" +
                std::to_string(kInputBytes) +
                ",dmx-input-counter=1,artnet-universe=" + std::to_string(kUniverse)});
        ASSERT_TRUE(simulator_->started());
        ASSERT_TRUE(simulator_->WaitForOutput("Ctrl-C stops")) << simulator_->printed();
    }
    // Runs in the scratch folder, so a relative name such as take.vap ends up there. The output is
    // returned and the status goes out through exitCode, because the tests need both.
    std::string ArtNet(const std::string& arguments, int& exitCode) {
        const testing::CtlResult result = testing::RunVorixctl(
            "artnet " + arguments, {.folder = folder_.path().string(),
                                    .environment = "VORIXNET_ARTNET_INTERFACE=127.0.0.1"});
        exitCode = result.exitCode;
        return result.output;
    }
    testing::ScratchFolder folder_{"vorix-ctl-artnet"};
    std::unique_ptr<ChildProcess> simulator_;
};

TEST_F(VorixctlArtNet, RecordsTheDeviceDmxInputUnderItsUniverse) {
    int exitCode = -1;
    const std::string output =
        ArtNet("record take.vap --dmx-input DmxIn --seconds 2 --json", exitCode);
    ASSERT_EQ(exitCode, 0) << output;
    std::ifstream file(folder_.path() / "take.vap", std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), {});
    // Starts at 1 so that the 0 expected below can only come from the file header.
    uint32_t sender = 1;
    ASSERT_TRUE(artnet::ReadVapHeader(bytes.data(), bytes.size(), sender));
    EXPECT_EQ(sender, 0u) << "only the device's input was recorded";

    size_t records = 0;
    uint32_t previousCount = 0;
    // Walks the file from record to record, each step being the header plus the length it states.
    // The records must end exactly at the end of the file, as leftover bytes would be read as
    // another header and fail.
    for (size_t at = artnet::kVapHeaderLength; at < bytes.size();) {
        artnet::VapRecordHeader record;
        ASSERT_TRUE(artnet::ReadVapRecordHeader(bytes.data() + at, bytes.size() - at, record));
        // The stated length is checked against the file before any of the data is read.
        ASSERT_LE(at + artnet::kVapRecordHeaderLength + record.length, bytes.size());
        const uint8_t* data = bytes.data() + at + artnet::kVapRecordHeaderLength;
        SCOPED_TRACE(records);
        EXPECT_EQ(record.portAddress, kUniverse);
        EXPECT_EQ(record.length, kInputBytes - 1) << "the start code stays out";
        EXPECT_EQ(record.destination, 0u);
        // Bytes 1-4 of the input count the inputs the device sent: each record a newer one.
        const uint32_t count = GetU32(data);
        // The first record has no predecessor, and the count it starts from depends on when the
        // recording began.
        if (records > 0) {
            EXPECT_GT(count, previousCount);
        }
        // After the four count bytes, each byte holds its offset in the input. The start code has
        // been removed, so that offset is one more than i: data[4] is 5 and the last byte,
        // data[62], is 63.
        for (size_t i = 4; i < record.length; ++i) {
            ASSERT_EQ(data[i], static_cast<uint8_t>(i + 1)) << i;
        }
        previousCount = count;
        at += artnet::kVapRecordHeaderLength + record.length;
        ++records;
    }
    // The input arrives with every reply (one each 20 ms or more often): many in two seconds.
    EXPECT_GT(records, 10u);
    // The count reported by the program must equal the number of records found in the file. The
    // comma closes the number, so that 11 does not match 110.
    EXPECT_NE(output.find("\"packets\":" + std::to_string(records) + ","), std::string::npos)
        << output;
}

TEST_F(VorixctlArtNet, RecordWantsUniversesOrADevice) {
    struct Case {
        const char* arguments;
        int exitCode;
        const char* says;
    };
    // Naming no source at all is a bad argument, status 2; naming a device that nobody answers for
    // is status 3, and the message repeats the name.
    const Case cases[] = {
        {"record take.vap --seconds 1", 2, "record needs --universe N... or --dmx-input DEVICE"},
        {"record take.vap --dmx-input NoSuchDevice --seconds 1", 3, "NoSuchDevice"},
    };
    for (const Case& c : cases) {
        int exitCode = -1;
        const std::string output = ArtNet(c.arguments, exitCode);
        SCOPED_TRACE(c.arguments);
        EXPECT_EQ(exitCode, c.exitCode) << output;
        EXPECT_NE(output.find(c.says), std::string::npos) << output;
    }
}

}  // namespace
}  // namespace vorix
