// vorixctl play end to end: a sampler show written on the spot plays on simulated devices served
// by this process; --info describes it without playing; the end of the show, --seconds and
// Ctrl-C all leave the devices out of sample output and dark.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <memory>
#include <string>
#include <vector>

#include "ScratchFolder.h"
#include "devsim/SimHost.h"
#include "support/ChildProcess.h"
#include "support/RunVorixctl.h"
#include "support/SampleShowWriter.h"

namespace vorix {
namespace {

using testing::CtlResult;

// prefix: words before vorixctl (e.g. "timeout -s INT 1").
CtlResult RunCtl(const std::string& prefix, const std::string& arguments) {
    // The audio output is set to null, so these runs do not depend on a sound device.
    return testing::RunVorixctl(arguments,
                                {.environment = "VORIXNET_AUDIO_OUTPUT=null", .prefix = prefix});
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The devices live in this process, so the tests can read their counters, sample mode and last
// frame directly while vorixctl runs as a separate program. SetUp builds a complete host and show,
// and one test calls it again between its cases.
class VorixctlPlay : public ::testing::Test {
  protected:
    void SetUp() override {
        std::vector<devsim::SimDeviceConfig> configs;
        const char* names[] = {"PlayLeft", "PlayRight"};
        for (int d = 0; d < 2; ++d) {
            devsim::SimDeviceConfig config =
                devsim::DefaultDeviceConfig(static_cast<unsigned>(d + 1));
            config.name = names[d];
            config.identity = {0x7C7E0000u, 0, static_cast<uint32_t>(0x21 + d)};
            // Each device gets its own loopback address, and the identities differ in their last
            // part (0x21 and 0x22).
            config.address = inet_addr(d == 0 ? "127.0.0.2" : "127.0.0.3");
            configs.push_back(config);
        }
        host_ = std::make_unique<devsim::SimHost>(configs);
        std::string error;
        ASSERT_TRUE(host_->Start(error)) << error;
        const std::string dir = folder_.path().string();
        ASSERT_TRUE(testing::WriteSampleStream(dir + "/s.lsd", {150000, 3, 0, 6, 0}));  // 1.5 s
        testing::ShowFileSpec spec;
        spec.streams = {{"s.lsd", "R1", "", "rec"}};
        // One stream and two projector entries, both "01" and each naming another device:
        // ExpectDarkAfterSampleOutput requires sample blocks on both.
        spec.projectors = {{"01", "", "PlayLeft", ""}, {"01", "", "PlayRight", ""}};
        ASSERT_TRUE(testing::WriteShowFile(dir + "/show.ini", spec));
        show_ = dir + "/show.ini";
    }
    // After ExpectDarkAfterSampleOutput this stops a host that is already stopped, so Stop has to
    // accept being called twice.
    void TearDown() override {
        if (host_) {
            host_->Stop();
        }
    }
    // Stops the host before it looks at the devices, which are then read through stoppedDevice.
    // The host is of no use for another run afterwards; a test that goes on must call SetUp for a
    // new one.
    void ExpectDarkAfterSampleOutput() {
        host_->Stop();
        for (size_t d = 0; d < 2; ++d) {
            devsim::SimDevice& device = host_->stoppedDevice(d);
            // Shows that the device really received samples. Without this, a device that never
            // played would pass the checks for darkness too.
            EXPECT_GT(device.counters().sampleBlocks, 100u) << d;
            EXPECT_EQ(device.control().sampleMode(), devsim::SampleMode::Off) << d;
            for (const LaserPoint& point : device.player().LastPlayedFrame().points) {
                EXPECT_EQ(point.red + point.green + point.blue, 0) << d;
            }
        }
    }

    testing::ScratchFolder folder_{"vorix-ctl-play"};
    std::unique_ptr<devsim::SimHost> host_;
    std::string show_;
};

TEST_F(VorixctlPlay, InfoDescribesTheShowWithoutPlaying) {
    const CtlResult info = RunCtl("", "play " + show_ + " --info --json");
    EXPECT_EQ(info.exitCode, 0) << info.output;
    // The 1.5 s stream is reported as 1499 ms, and both windows are given in the same form, with
    // -1 at both ends for the audio of this show.
    for (const char* part : {"\"text\": \"1:rec@R1\"", "\"length_ms\": 1499",
                             "\"laser_window\": [0, 1499]", "\"audio_window\": [-1, -1]"}) {
        EXPECT_TRUE(Contains(info.output, part)) << part << "\n" << info.output;
    }
    // The host is still running here, so the count is read from the live device; zero means that
    // --info sent no samples to it.
    EXPECT_EQ(host_->device(0).counters().sampleBlocks, 0u);
}

TEST_F(VorixctlPlay, EveryWayOfEndingLeavesTheDevicesDark) {
    struct Case {
        const char* prefix;
        const char* options;
    };
    // The show lasts 1.5 s, so 0.6 s and the interrupt after 1 s both end it early. With
    // --preserve-status, timeout passes on vorixctl's own exit status instead of its 124, so all
    // three cases can expect 0.
    const Case cases[] = {
        {"", ""}, {"", "--seconds 0.6"}, {"timeout --preserve-status -s INT 1", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.prefix) + c.options);
        const CtlResult play = RunCtl(c.prefix, "play " + show_ + " " + c.options);
        EXPECT_EQ(play.exitCode, 0) << play.output;
        EXPECT_TRUE(Contains(play.output, "played ")) << play.output;
        ExpectDarkAfterSampleOutput();
        // A new host brings new counters. With the old ones, the blocks of an earlier case would
        // satisfy the check for more than 100 even if this case played nothing. The test framework
        // still calls TearDown once more after the last round.
        TearDown();
        SetUp();
    }
}

}  // namespace
}  // namespace vorix
