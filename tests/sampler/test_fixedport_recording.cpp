// Recording simulated recorders end to end: capture over loopback with loss, repeats and
// reordering, the sample files against the devices' own streams and loss logs, the show file,
// the automatic trigger, a stop while armed, a pause, and live monitoring on output devices.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "ScratchFolder.h"
#include "devicelink/DeviceClose.h"
#include "devicelink/DeviceLink.h"
#include "devicelink/DeviceOpen.h"
#include "devicelink/DeviceSlot.h"
#include "devicelink/ReconnectWatchdog.h"
#include "devicelink/TransportLoop.h"
#include "devsim/SimHost.h"
#include "platform/Clock.h"
#include "platform/IniFile.h"
#include "sampler/SampleFile.h"
#include "sampler/SampleReceiver.h"
#include "sampler/Sampler.h"
#include "support/DeviceAttach.h"
#include "support/OpenedDevice.h"

namespace vorix::sampler {
namespace {

using testing::LoopbackAddress;

constexpr uint8_t kFirstAddress = 141;
// Nine bytes long to serve both element sizes: a file with 6-byte elements is compared with the
// first six only.
constexpr uint8_t kBlankCentre[9] = {0, 0, 0x88, 0, 0, 0, 0, 0, 0};

// Runs simulated devices, the sampler and its receiver together on loopback. A test calls Serve,
// then CaptureAll, and then drives Rec and Stop or the monitors. Devices keep one order
// throughout: recorder d of the sampler is device d of host_, and the outputs follow the
// recorders.
class Recording : public ::testing::Test {
  protected:
    void TearDown() override {
        // Takes things down from the top: recording, captures and monitors first, then the
        // receiver, the handles and at last the devices, so that each layer still has the one
        // below it while it stops. This also runs after a failed assertion or after a test's own
        // Stop, so a repeated Stop has to be harmless and host_ may still be null.
        sampler_->Stop();
        for (DeviceHandle recorder : sampler_->recorders()) {
            sampler_->StopCapture(recorder);
        }
        for (DeviceHandle output : sampler_->outputs()) {
            sampler_->StopMonitor(output);
        }
        receiver_->Stop();
        for (DeviceHandle handle : handles_) {
            CloseDevice(handle, close_options::kNoBlanking | close_options::kNoControlRecord);
        }
        if (host_) {
            host_->Stop();
        }
    }

    // Recorders (HardwareId 3) first, then plain output devices, on consecutive addresses.
    void Serve(std::vector<devsim::CaptureSettings> recorders, int outputs) {
        InitDeviceLink();
        std::vector<devsim::SimDeviceConfig> configs;
        const int count = static_cast<int>(recorders.size()) + outputs;
        for (int d = 0; d < count; ++d) {
            const uint8_t last = static_cast<uint8_t>(kFirstAddress + d);
            devsim::SimDeviceConfig config = devsim::DefaultDeviceConfig(last);
            config.address = LoopbackAddress(last);
            if (d < static_cast<int>(recorders.size())) {
                config.hardwareId = 3;
                config.capture = recorders[static_cast<size_t>(d)];
                config.optionFlags = 1;  // plays nothing itself
            } else {
                config.optionFlags = 2;  // never records
            }
            configs.push_back(config);
        }
        host_ = std::make_unique<devsim::SimHost>(configs);
        std::string error;
        ASSERT_TRUE(host_->Start(error)) << error;
        // The roles are read back from the opened slots and not taken from the configuration. The
        // two counts below then fail if a device is classed wrongly, for instance as both a
        // recorder and an output.
        std::vector<DeviceHandle> recorderHandles;
        std::vector<DeviceHandle> outputHandles;
        for (const devsim::SimDeviceConfig& config : configs) {
            DeviceInfo record{};
            record.address = config.address;
            const DeviceHandle handle = OpenDevice(record, 0, 0);
            // Checked before the handle is stored, so handles_ holds only opened devices and
            // TearDown closes nothing else.
            ASSERT_NE(handle, 0);
            handles_.push_back(handle);
            const DeviceSlot& slot = *SlotOf(handle);
            if (IsRecorderDevice(slot)) {
                recorderHandles.push_back(handle);
            }
            if (IsOutputDevice(slot)) {
                outputHandles.push_back(handle);
            }
        }
        ASSERT_EQ(recorderHandles.size(), recorders.size());
        ASSERT_EQ(outputHandles.size(), static_cast<size_t>(outputs));
        sampler_->SetDevices(recorderHandles, outputHandles);
        ASSERT_TRUE(receiver_->Start(LoopbackAddress(1), kSampleReceivePort, error)) << error;
    }

    void CaptureAll() {
        for (DeviceHandle recorder : sampler_->recorders()) {
            // A failed ASSERT leaves only this helper, not the test that called it; the test runs
            // on and is marked as failed.
            ASSERT_EQ(sampler_->StartCapture(recorder), CaptureStart::Started);
        }
    }

    static std::vector<uint8_t> Bytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::string Show() const { return (folder_.path() / "a.ini").string(); }

    testing::ScratchFolder folder_{"vorix-recording"};
    std::unique_ptr<devsim::SimHost> host_;
    std::vector<DeviceHandle> handles_;
    std::unique_ptr<Sampler> sampler_ = std::make_unique<Sampler>();
    // Declared after sampler_ because it is built from a reference to it: members are constructed
    // in this order and destroyed in reverse, so the sampler outlives its receiver.
    std::unique_ptr<SampleReceiver> receiver_ = std::make_unique<SampleReceiver>(*sampler_);
};

// Each file holds the device's stream from its first index on, sample for sample, except
// exactly the stretches its report calls blank, which hold blank centre samples; and those are
// exactly the samples the device lost for good within the file's span.
void ExpectStreamExceptReported(const RecordedFile& file, const devsim::CaptureStream& stream) {
    std::ifstream in(file.path, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>()};
    const auto layout = ReadSampleFileLayout(bytes.data(), bytes.size());
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->headerType, 3u);
    const size_t size = stream.signal().elementSize;
    ASSERT_EQ(layout->elementSize, size);
    const size_t count = (bytes.size() - layout->samplesOffset) / size;
    ASSERT_EQ(count, file.report.samplesWritten);
    ASSERT_GT(count, 0u);
    // A cut would break the mapping used from here on, in which file sample j is always stream
    // index firstStreamIndex + j.
    EXPECT_EQ(file.report.cuts, 0u);

    std::vector<bool> reported(count, false);
    for (const LossEntry& entry : file.report.entries) {
        ASSERT_EQ(entry.kind, LossKind::Blank);
        EXPECT_EQ(entry.streamIndex,
                  file.report.firstStreamIndex + static_cast<uint32_t>(entry.fileSample));
        for (uint32_t s = 0; s < entry.count; ++s) {
            reported[entry.fileSample + s] = true;
        }
    }
    std::vector<bool> lost(count, false);
    for (const devsim::LostSamples& run : stream.lostForGood()) {
        for (uint32_t s = 0; s < run.count; ++s) {
            // Unsigned wrap-around makes the one comparison below enough for both ends of the
            // file. With a first index of 5000, a sample lost at 4990 gives 4294967286, which is
            // not below count and is dropped like one past the end. The same arithmetic keeps
            // positions right when the stream index itself wraps.
            const uint32_t at = run.firstIndex + s - file.report.firstStreamIndex;
            if (at < count) {
                lost[at] = true;
            }
        }
    }
    size_t mismatches = 0;
    uint8_t expected[9];
    for (size_t j = 0; j < count; ++j) {
        const uint32_t index = file.report.firstStreamIndex + static_cast<uint32_t>(j);
        if (reported[j]) {
            std::copy_n(kBlankCentre, size, expected);
        } else {
            stream.signal().Sample(index, expected);
        }
        // The counter rises only for a differing sample, and the first four are printed. A file
        // that is shifted as a whole thus gives a short message and the full count below.
        if (std::memcmp(bytes.data() + layout->samplesOffset + j * size, expected, size) != 0 &&
            ++mismatches < 5) {
            ADD_FAILURE() << "file sample " << j << " (index " << index << ") differs"
                          << (reported[j] ? " from blank" : " from the stream");
        }
    }
    EXPECT_EQ(mismatches, 0u);
    // Equality covers both directions: a lost sample that the report leaves out, and a delivered
    // one that it calls blank.
    EXPECT_TRUE(reported == lost) << "reported blank samples are not the ones the device lost";
}

TEST_F(Recording, TwoLossyRecordersGiveTheirStreamsExceptExactlyTheReportedStretches) {
    devsim::CaptureSettings second;
    // The index passes zero after about 150,000 samples, which is 1.5 s at the simulator's 100,000
    // samples a second. Capture runs for 200 ms before the recording and the recording lasts 5 s,
    // so the wrap falls inside the file.
    second.startIndex = 0xFFFFFFFFu - 150000;  // wraps during the recording
    second.elementSize = 9;
    Serve({devsim::CaptureSettings{}, second}, 0);
    for (size_t d = 0; d < 2; ++d) {
        devsim::FaultSwitches& faults = host_->faults(d);
        // Applied before the capture starts, so the streams are disturbed from their first packet
        // on.
        faults.SetSampleLoss(0.05);
        faults.SetSampleRepeatMs(3);
        faults.SetSampleReorder(2);
    }
    CaptureAll();
    SleepMs(200);
    ASSERT_EQ(sampler_->Rec(Show(), false, "", 0), RecStep::Started);
    EXPECT_EQ(sampler_->state(), SamplerState::Recording);
    SleepMs(5000);
    const std::vector<RecordedFile> files = sampler_->Stop("song.wav");
    ASSERT_EQ(files.size(), 2u);
    for (size_t d = 0; d < 2; ++d) {
        SCOPED_TRACE(files[d].path);
        EXPECT_FALSE(files[d].failed);
        // Five seconds make about 500,000 samples; the bound leaves a fifth of that for slow
        // machines.
        EXPECT_GT(files[d].report.samplesWritten, 400000u);
        EXPECT_GT(files[d].report.blankSamples, 0u);  // some repeats were lost again
        ExpectStreamExceptReported(files[d], host_->capture(d));
        std::cout << FormatLossReport(files[d].path, files[d].report).substr(0, 400);
    }
    // With several recorders each file gets the show's name and a two-digit stream number. A
    // single recorder's file has no number, as the "a.lsd" of the trigger test shows.
    EXPECT_EQ(files[0].path, (folder_.path() / "a_01.lsd").string());
    EXPECT_EQ(files[1].path, (folder_.path() / "a_02.lsd").string());

    const IniFile show(Show());
    EXPECT_EQ(show.ReadString("Show", "Inifile_Version"), "1");
    EXPECT_EQ(show.ReadString("Show", "Audio_File"), "song.wav");
    EXPECT_EQ(show.ReadString("Show", "Audio_Offset"), "0");
    EXPECT_EQ(show.ReadString("Show", "Number_of_Streams"), "2");
    EXPECT_EQ(show.ReadString("Stream_02", "Laser_File"), files[1].path);
    // The second device sits at kFirstAddress + 1, that is 142.
    EXPECT_EQ(show.ReadString("Stream_02", "Device_IP"), "127.0.0.142");
    EXPECT_EQ(show.ReadString("Stream_01", "Device_Friendly_Name"),
              SlotOf(files[0].recorder)->device.nameText);
    // No monitors: each recording replays on its own device, without geometry.
    EXPECT_EQ(show.ReadString("Show", "Number_of_Projectors"), "2");
    EXPECT_EQ(show.ReadString("Projector_02", "Source_Stream"), "02");
    EXPECT_EQ(show.ReadString("Projector_02", "Device_IP"), "127.0.0.142");
    EXPECT_FALSE(show.HasKey("Projector_01", "geo_size_x"));
}

// The trigger fires on the first packet whose newest sample is lit; the file starts 2,000
// samples before that sample's successor.
TEST_F(Recording, AutoTrigStartsTheFileBeforeTheFirstLitSample) {
    devsim::CaptureSettings dark;
    // A start other than zero shows that the report gives true stream indices and not positions
    // counted from the start of the capture.
    dark.startIndex = 5000;
    dark.darkLeadIn = 150000;
    Serve({dark}, 0);
    CaptureAll();
    ASSERT_EQ(sampler_->Rec(Show(), true), RecStep::Started);
    EXPECT_EQ(sampler_->state(), SamplerState::Armed);
    // Still within the 1.5 s of dark samples, so the sampler must not have been triggered yet.
    SleepMs(1000);
    EXPECT_EQ(sampler_->state(), SamplerState::Armed);
    // The lit sample comes 1.5 s of device time in; a slowed-down simulator takes longer.
    EXPECT_GE(testing::WaitFor([&] { return sampler_->state() == SamplerState::Recording; }, 10000),
              0);
    SleepMs(1000);  // a second of samples into the file
    const std::vector<RecordedFile> files = sampler_->Stop();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].path, (folder_.path() / "a.lsd").string());

    const devsim::CaptureSignal& signal = host_->capture(0).signal();
    // Works out the expected start from the signal alone. Packets carry 200 samples and packetEnd
    // is one past the newest, so the first packet ends at 5200 and its newest sample is 5199. The
    // loop goes on packet by packet until that newest sample has a colour byte above 20. Were this
    // at packetEnd 155200, the file would have to start at 155200 - 2000 = 153200.
    uint32_t packetEnd = dark.startIndex + 200;
    for (uint8_t sample[9];; packetEnd += 200) {
        signal.Sample(packetEnd - 1, sample);
        if (sample[3] > 20 || sample[4] > 20 || sample[5] > 20) {
            break;
        }
    }
    EXPECT_EQ(files[0].report.firstStreamIndex, packetEnd - kTriggerPreRoll);
    // No loss is switched on, so even the samples from before the trigger have to be complete.
    EXPECT_TRUE(files[0].report.entries.empty());
    ExpectStreamExceptReported(files[0], host_->capture(0));
}

TEST_F(Recording, StoppingWhileArmedLeavesHeadersOnly) {
    devsim::CaptureSettings dark;
    // At 100,000 samples a second this darkness lasts almost twelve hours, so the trigger cannot
    // fire during the test.
    dark.darkLeadIn = 0xFFFFFFFFu;
    Serve({dark, dark}, 0);
    CaptureAll();
    ASSERT_EQ(sampler_->Rec(Show(), true), RecStep::Started);
    SleepMs(400);
    // Unlike a running recording, which a second Rec pauses, an armed one stays as it is.
    EXPECT_EQ(sampler_->Rec(Show(), true), RecStep::Ignored);
    const std::vector<RecordedFile> files = sampler_->Stop();
    ASSERT_EQ(files.size(), 2u);
    for (const RecordedFile& file : files) {
        EXPECT_EQ(Bytes(file.path).size(), kSampleFileHeaderLength);
    }
}

TEST_F(Recording, APauseLeavesACutWithoutTheSamplesOfThePause) {
    Serve({devsim::CaptureSettings{}}, 0);
    CaptureAll();
    ASSERT_EQ(sampler_->Rec(Show(), false), RecStep::Started);
    SleepMs(600);
    // The same call starts, pauses and resumes; which of them it does depends on the state the
    // sampler is in.
    ASSERT_EQ(sampler_->Rec(Show(), false), RecStep::Paused);
    SleepMs(500);
    ASSERT_EQ(sampler_->Rec(Show(), false), RecStep::Resumed);
    SleepMs(600);
    const std::vector<RecordedFile> files = sampler_->Stop();
    ASSERT_EQ(files.size(), 1u);
    const LossReport& report = files[0].report;
    // No loss is switched on either, so the pause is the only thing that may leave an entry.
    ASSERT_EQ(report.entries.size(), 1u);
    const LossEntry cut = report.entries[0];
    EXPECT_EQ(cut.kind, LossKind::Cut);
    // Samples of the pause are missing at the cut (most of its 50,000; fewer when the receiver
    // is slowed down, as under the thread checker).
    EXPECT_GE(cut.streamIndex - (report.firstStreamIndex + cut.fileSample), 10000u);
    const std::vector<uint8_t> bytes = Bytes(files[0].path);
    const devsim::CaptureSignal& signal = host_->capture(0).signal();
    for (uint64_t j = 0; j < report.samplesWritten; ++j) {
        // The cut's fileSample is the first file position after the gap, and its streamIndex is
        // the stream index found there. With a first index of 1000 and a cut at file sample 60000
        // with index 111000, sample 59999 is index 60999 and sample 60000 is index 111000, so
        // 50000 samples were left out.
        const uint32_t index = j < cut.fileSample
                                   ? report.firstStreamIndex + static_cast<uint32_t>(j)
                                   : cut.streamIndex + static_cast<uint32_t>(j - cut.fileSample);
        uint8_t expected[6];
        signal.Sample(index, expected);
        // Stops at the first difference, because one wrong offset would make nearly every later
        // sample fail as well.
        ASSERT_EQ(std::memcmp(bytes.data() + kSampleFileHeaderLength + j * 6, expected, 6), 0)
            << "file sample " << j;
    }
}

TEST_F(Recording, MessagesCasesRefuseToRecord) {
    Serve({devsim::CaptureSettings{}}, 0);
    // Nothing is being captured here either, yet the answer is NoFile: the missing name is looked
    // at before the missing devices.
    EXPECT_EQ(sampler_->Rec("", false), RecStep::NoFile);
    EXPECT_EQ(sampler_->Rec(Show(), false), RecStep::NoDevices);
    CaptureAll();
    // The folder in this path does not exist, so the files cannot be created. The failed attempt
    // must leave the sampler idle, ready for another Rec.
    EXPECT_EQ(sampler_->Rec((folder_.path() / "missing" / "a.ini").string(), false),
              RecStep::CannotOpen);
    EXPECT_EQ(sampler_->state(), SamplerState::Idle);
}

// Two outputs monitor one recorder: from the first packet after the tick each plays the
// recorder's samples in order; after the untick they play none and are dark.
TEST_F(Recording, MonitoringOutputsPlayTheRecorderLiveAndStopDark) {
    Serve({devsim::CaptureSettings{}}, 2);
    CaptureAll();
    const DeviceHandle recorder = sampler_->recorders()[0];
    for (DeviceHandle output : sampler_->outputs()) {
        ASSERT_TRUE(sampler_->StartMonitor(output, recorder));
        EXPECT_EQ(sampler_->MonitorOf(output), recorder);
    }
    const devsim::CaptureSignal& signal = host_->capture(0).signal();
    // Device 0 is the recorder; the two outputs are devices 1 and 2.
    for (size_t d = 1; d <= 2; ++d) {
        const devsim::SimDevice& device = host_->device(d);
        EXPECT_GE(testing::WaitFor([&] { return device.counters().sampleBlocks > 300u; }, 10000), 0)
            << d;
    }
    for (DeviceHandle output : sampler_->outputs()) {
        sampler_->StopMonitor(output);
        EXPECT_EQ(sampler_->MonitorOf(output), 0);
    }
    // Stopped before the results are read, so the devices no longer change while their samples and
    // frames are compared.
    host_->Stop();
    for (size_t d = 1; d <= 2; ++d) {
        devsim::SimDevice& device = host_->stoppedDevice(d);
        EXPECT_EQ(device.control().sampleMode(), devsim::SampleMode::Off);
        // The newest samples it played are one stretch of the recorder's stream.
        const std::vector<PackedSample> played = device.samples().LastSamples();
        ASSERT_GT(played.size(), 1000u);
        uint32_t index = 0;
        bool found = false;
        // The played samples carry no index, so the first of them is looked up in the recorder's
        // signal. The range of 2,000,000 covers 20 s of stream, far more than the monitoring
        // takes. The position is kept in index because probe has already moved on when the loop
        // ends.
        for (uint32_t probe = 0; probe < 2'000'000 && !found; ++probe) {
            uint8_t sample[6];
            signal.Sample(probe, sample);
            found = std::memcmp(sample, played[0].bytes, 6) == 0;
            index = probe;
        }
        ASSERT_TRUE(found);
        for (size_t s = 0; s < played.size(); ++s) {
            uint8_t sample[6];
            signal.Sample(index + static_cast<uint32_t>(s), sample);
            ASSERT_EQ(std::memcmp(sample, played[s].bytes, 6), 0) << "sample " << s;
        }
        // The blank frame of the untick is what it plays last.
        const devsim::DecodedFrame& frame = device.player().LastPlayedFrame();
        // An empty frame would let the colour loop below pass without checking a point.
        ASSERT_FALSE(frame.points.empty());
        for (const LaserPoint& point : frame.points) {
            EXPECT_EQ(point.red | point.green | point.blue, 0);
        }
    }
}

// A recorder that falls silent for 3 s during a recording is parked, reopened under its handle
// and captures again: the recording goes on in the same file after a cut, sample for sample.
class RecordingThroughAReopen : public Recording {
  protected:
    void TearDown() override {
        // The base class closes the devices first, so the transport setting is put back only when
        // no slot is being served under the changed one.
        Recording::TearDown();
        SetSlotsPerTransportThread(slotsBefore_);
    }
    // slotsPerThread: how the transport serves the slots (1: a thread per device).
    void RecordOn(int slotsPerThread) {
        slotsBefore_ = SlotsPerTransportThread();
        // Has to come before Serve, which opens the devices, so that they are served in the chosen
        // way from the start.
        SetSlotsPerTransportThread(slotsPerThread);
        Serve({devsim::CaptureSettings{}}, 0);
        CaptureAll();
        const DeviceHandle recorder = sampler_->recorders()[0];
        ASSERT_EQ(sampler_->Rec(Show(), false), RecStep::Started);
        SleepMs(500);
        // The counter is not tied to a handle and may already be above zero, so the test waits for
        // it to rise past this value. It is read before the silence begins, or a quick reopen
        // could be missed.
        const uint32_t reopens = WatchdogReopenCount();
        host_->faults(0).SilentFor(3000);
        EXPECT_GE(
            testing::WaitFor([&] { return HandleStateOf(recorder) == SlotState::kParked; }, 8000),
            0);
        // Fatal, because the checks that follow make sense only once the recorder is back. The
        // handle kept from before must be open again, which shows that the slot was reused.
        ASSERT_GE(testing::WaitFor([&] { return WatchdogReopenCount() > reopens; }, 8000), 0);
        EXPECT_EQ(HandleStateOf(recorder), SlotState::kOpen);
        SleepMs(1000);
        const std::vector<RecordedFile> files = sampler_->Stop();
        ASSERT_EQ(files.size(), 1u);
        const LossReport& report = files[0].report;
        ASSERT_EQ(report.cuts, 1u);
        ASSERT_EQ(report.entries.size(), 1u);
        const LossEntry cut = report.entries[0];
        // The second after the reopen brings about 100,000 samples. Asking for a tenth of them
        // proves that capture resumed without depending on how fast it did.
        EXPECT_GT(report.samplesWritten - cut.fileSample, 10000u);  // recorded after the reopen
        // Ahead by at least the silence.
        EXPECT_GE(cut.streamIndex - (report.firstStreamIndex + cut.fileSample), 250000u);
        const std::vector<uint8_t> bytes = Bytes(files[0].path);
        // The same signal serves both sides of the cut: the reopened recorder carries on its old
        // numbering and does not start afresh.
        const devsim::CaptureSignal& signal = host_->capture(0).signal();
        for (uint64_t j = 0; j < report.samplesWritten; ++j) {
            const uint32_t index =
                j < cut.fileSample ? report.firstStreamIndex + static_cast<uint32_t>(j)
                                   : cut.streamIndex + static_cast<uint32_t>(j - cut.fileSample);
            uint8_t expected[6];
            signal.Sample(index, expected);
            ASSERT_EQ(std::memcmp(bytes.data() + kSampleFileHeaderLength + j * 6, expected, 6), 0)
                << "file sample " << j;
        }
    }
    int slotsBefore_ = 1;
};

TEST_F(RecordingThroughAReopen, ASilentRecorderIsReopenedAndTheRecordingGoesOnAfterACut) {
    RecordOn(1);
}

TEST_F(RecordingThroughAReopen, OnAnEventLoopTheRecordingGoesOnAfterACut) {
    RecordOn(16);
}

// Replies lost but samples arriving: the recorder counts as alive; so does the output that
// monitors it.
TEST_F(Recording, ARecorderWhoseSamplesArriveStaysOpenWithoutReplies) {
    Serve({devsim::CaptureSettings{}}, 1);
    CaptureAll();
    const DeviceHandle recorder = sampler_->recorders()[0];
    const DeviceHandle output = sampler_->outputs()[0];
    ASSERT_TRUE(sampler_->StartMonitor(output, recorder));
    const uint32_t parks = WatchdogParkCount();
    host_->faults(0).SetDropIn(1.0);
    // Longer than the 3 s of full silence that gets a recorder parked in the reopen tests, so a
    // watchdog that counted replies alone would have acted by now.
    SleepMs(3500);
    EXPECT_EQ(HandleStateOf(recorder), SlotState::kOpen);
    EXPECT_EQ(HandleStateOf(output), SlotState::kOpen);
    // The open states alone would not show a device that was parked and reopened in the meantime;
    // the unchanged count does.
    EXPECT_EQ(WatchdogParkCount(), parks);
    // Replies are let through again before TearDown stops the capture and closes the devices.
    host_->faults(0).SetDropIn(0.0);
}

}  // namespace
}  // namespace vorix::sampler
