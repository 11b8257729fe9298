// vorixctl record end to end: a vorix-devsim child with two lossy recorders and a device that
// cannot record; the program records a show beside the given show file name and reports what
// each sample file holds and lost.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ScratchFolder.h"
#include "platform/IniFile.h"
#include "support/ChildProcess.h"
#include "support/RunVorixctl.h"

namespace vorix {
namespace {

using testing::ChildProcess;

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class VorixctlRecord : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.ok());
        // Samples are received on loopback only.
        std::ofstream(folder_.path() / "VorixNET.ini") << "[Global]\nSampler_Interface=127.0.0.1\n";
        simulator_ = std::make_unique<ChildProcess>(std::vector<std::string>{
            VORIX_DEVSIM_PATH, "--device",
            "address=127.0.0.2,name=RecA,identity=7D7D0000:00000000:00000001,hardware-id=3,"
            "sample-loss=5%,sample-repeat=3",
            "--device",
            "address=127.0.0.3,name=RecB,identity=7D7D0000:00000000:00000002,hardware-id=4,"
            "capture-format=9",
            "--device", "address=127.0.0.4,name=Plain,identity=7D7D0000:00000000:00000003"});
        ASSERT_TRUE(simulator_->started());
        ASSERT_TRUE(simulator_->WaitForOutput("Ctrl-C stops")) << simulator_->printed();
    }

    std::string Record(const std::string& arguments, int& exitCode) {
        const testing::CtlResult result =
            testing::RunVorixctl("record " + arguments, {.folder = folder_.path().string()});
        exitCode = result.exitCode;
        return result.output;
    }

    testing::ScratchFolder folder_{"vorix-ctl-record"};
    std::unique_ptr<ChildProcess> simulator_;
};

TEST_F(VorixctlRecord, RecordsTwoDevicesIntoAShowWithTheirLossReports) {
    int exitCode = -1;
    const std::string output = Record("'ta\"ke.ini' RecA RecB --seconds 2 --json", exitCode);
    ASSERT_EQ(exitCode, 0) << output;
    const std::string first = (folder_.path() / "ta\"ke_01.lsd").string();
    const std::string second = (folder_.path() / "ta\"ke_02.lsd").string();
    // The quote in the show's name is escaped in the JSON.
    auto escaped = [](std::string path) { return path.replace(path.find('"'), 1, "\\\""); };
    EXPECT_TRUE(Contains(output, "{\"file\": \"" + escaped(first) + "\"")) << output;
    EXPECT_TRUE(Contains(output, "{\"file\": \"" + escaped(second) + "\"")) << output;
    EXPECT_TRUE(Contains(output, "\"failed\": false")) << output;
    EXPECT_TRUE(Contains(output, "{\"kind\": \"blank\"")) << output;  // RecA lost some for good
    // About two seconds at 100,000 samples per second each.
    EXPECT_GT(std::filesystem::file_size(first), 24u + 150000u * 6);
    EXPECT_GT(std::filesystem::file_size(second), 24u + 150000u * 9);
    const IniFile show((folder_.path() / "ta\"ke.ini").string());
    EXPECT_EQ(show.ReadString("Show", "Number_of_Streams"), "2");
    EXPECT_EQ(show.ReadString("Stream_01", "Laser_File"), first);
    EXPECT_EQ(show.ReadString("Stream_02", "Device_Friendly_Name"), "RecB");
    EXPECT_EQ(show.ReadString("Show", "Number_of_Projectors"), "2");
}

TEST_F(VorixctlRecord, RefusesADeviceThatCannotRecordAndWaitsForTheTrigger) {
    int exitCode = -1;
    std::string output = Record("take.ini RecA Plain --seconds 1", exitCode);
    EXPECT_EQ(exitCode, 7) << output;
    EXPECT_TRUE(Contains(output, "cannot record samples")) << output;
    EXPECT_FALSE(std::filesystem::exists(folder_.path() / "take.ini"));

    output = Record("one.ini RecB --seconds 1 --autotrig", exitCode);
    EXPECT_EQ(exitCode, 0) << output;
    EXPECT_TRUE(Contains(output, "one.lsd: ")) << output;
    EXPECT_TRUE(Contains(output, "samples written from stream index")) << output;
}

}  // namespace
}  // namespace vorix
