// A show recorded by the sampler plays back what was recorded: a simulated recorder captures
// while an output device monitors it, REC / STOP write the sample file and the show file, and
// the show player then sends the output device the recorded samples, in order, from the start.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "ScratchFolder.h"
#include "devicelink/DeviceClose.h"
#include "devicelink/DeviceLink.h"
#include "devicelink/DeviceOpen.h"
#include "devsim/SimHost.h"
#include "platform/Clock.h"
#include "sampler/SampleReceiver.h"
#include "sampler/SampleStream.h"
#include "sampler/Sampler.h"
#include "sampler/ShowPlayer.h"
#include "support/DeviceAttach.h"

namespace vorix::sampler {
namespace {

using testing::LoopbackAddress;

constexpr uint8_t kFirstAddress = 161;

TEST(RecordedShow, PlaysBackWhatWasRecorded) {
    testing::ScratchFolder folder{"vorix-recorded-show"};
    InitDeviceLink();
    devsim::SimDeviceConfig recorderConfig = devsim::DefaultDeviceConfig(kFirstAddress);
    recorderConfig.address = LoopbackAddress(kFirstAddress);
    recorderConfig.hardwareId = 3;
    recorderConfig.capture = devsim::CaptureSettings{};
    recorderConfig.optionFlags = 1;  // plays nothing itself
    devsim::SimDeviceConfig outputConfig = devsim::DefaultDeviceConfig(kFirstAddress + 1);
    outputConfig.address = LoopbackAddress(kFirstAddress + 1);
    outputConfig.optionFlags = 2;  // never records
    outputConfig.keptSamples = 1000000;
    devsim::SimHost host({recorderConfig, outputConfig});
    std::string error;
    ASSERT_TRUE(host.Start(error)) << error;
    std::vector<DeviceHandle> handles;
    for (const devsim::SimDeviceConfig& config : {recorderConfig, outputConfig}) {
        DeviceInfo record{};
        record.address = config.address;
        handles.push_back(OpenDevice(record, 0, 0));
        ASSERT_NE(handles.back(), 0);
    }
    const std::string show = (folder.path() / "rec.ini").string();
    {
        Sampler sampler;
        SampleReceiver receiver(sampler);
        sampler.SetDevices({handles[0]}, {handles[1]});
        ASSERT_TRUE(receiver.Start(LoopbackAddress(1), kSampleReceivePort, error)) << error;
        ASSERT_EQ(sampler.StartCapture(handles[0]), CaptureStart::Started);
        ASSERT_TRUE(sampler.StartMonitor(handles[1], handles[0]));
        SleepMs(200);
        ASSERT_EQ(sampler.Rec(show, false), RecStep::Started);
        SleepMs(1500);
        ASSERT_EQ(sampler.Stop().size(), 1u);
        sampler.StopMonitor(handles[1]);
        sampler.StopCapture(handles[0]);
        receiver.Stop();
    }
    const uint64_t monitored = host.device(1).counters().sampleBlocks;

    LinkShowDeviceControl control;
    SteadyShowTime time;
    ShowPlayer player(nullptr, control, time);
    player.SetOutputs({handles[1]});
    const LoadedDacShow& loaded = player.Load(show);
    ASSERT_TRUE(loaded.messages.empty());
    ASSERT_EQ(loaded.streamMap, std::vector<int>{0});
    ASSERT_GT(loaded.windows.showLength, 200);
    ASSERT_EQ(player.Play(0), PlayStep::kStarted);
    while (player.Tick(false) == TickOutcome::kNothing) {
        SleepMs(40);
    }
    EXPECT_FALSE(player.playing());

    for (DeviceHandle handle : handles) {
        CloseDevice(handle, close_options::kNoBlanking | close_options::kNoControlRecord);
    }
    host.Stop();
    // The recorded samples, 6 bytes each, as the player reads them.
    SampleStream stream;
    ASSERT_EQ(stream.Open((folder.path() / "rec.lsd").string()), SampleStreamOpen::kOk);
    std::vector<PackedSample> recorded(stream.sampleCount());
    stream.Read(0, static_cast<uint32_t>(recorded.size()), recorded[0].bytes);
    const auto blocks = host.stoppedDevice(1).samples().LastBlocks();
    std::vector<PackedSample> played;
    for (const devsim::ReceivedBlock& block : blocks) {
        played.insert(played.end(), block.samples.begin(),
                      block.samples.begin() + block.sampleCount);
    }
    // The show's blocks follow the monitoring's (which showed the same samples live): from the
    // first one after those whose samples open the recording on.
    ASSERT_GT(played.size(), monitored * 200);
    const auto same = [](const PackedSample& a, const PackedSample& b) {
        return std::memcmp(a.bytes, b.bytes, 6) == 0;
    };
    const auto first = std::search(played.begin() + static_cast<std::ptrdiff_t>(monitored * 200),
                                   played.end(), recorded.begin(), recorded.begin() + 200, same);
    ASSERT_NE(first, played.end()) << "the recording's start was never played";
    const size_t compared = std::min<size_t>(played.end() - first, recorded.size());
    EXPECT_GT(compared, recorded.size() * 9 / 10);
    for (size_t i = 0; i < compared; ++i) {
        ASSERT_EQ(std::memcmp(first[static_cast<std::ptrdiff_t>(i)].bytes, recorded[i].bytes, 6), 0)
            << i;
    }
}

}  // namespace
}  // namespace vorix::sampler
