// vorixctl record: captures recorder devices and records them into a sampler show, then prints
// what each file holds and what it lost.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "devicelink/DeviceClose.h"
#include "devicelink/DeviceTable.h"
#include "platform/Clock.h"
#include "platform/IniFile.h"
#include "platform/SettingsLocation.h"
#include "sampler/SampleReceiver.h"
#include "sampler/Sampler.h"
#include "vorixctl/Commands.h"
#include "vorixctl/DeviceText.h"
#include "vorixctl/ExitCodes.h"
#include "vorixctl/OpenedDevice.h"
#include "vorixctl/StopSignal.h"

namespace vorix::ctl {
namespace {

// Recording length in milliseconds when the command line gives no duration. SleepUnlessStopped
// takes it, so a stop ends the wait sooner.
constexpr uint32_t kDefaultMs = 10000;
constexpr uint32_t kSettleMs = 200;  // the first packets arrive before REC

// The default case also covers Started, so call this only for a step that is not Started, as
// RunRecord does.
const char* RecStepText(sampler::RecStep step) {
    switch (step) {
        case sampler::RecStep::NoFile:
            return "No file for recording selected.";
        case sampler::RecStep::NoDevices:
            return "No sampling devices selected.";
        case sampler::RecStep::CannotOpen:
            return "Couldn't open output files.";
        default:
            return "the recording did not start";
    }
}

// The JSON object is printed in pieces: the head here, one element per file in the loop, the tail
// after it. An empty list therefore still closes properly, as {"files": [], "foreign_datagrams":
// 0}.
void PrintFiles(const std::vector<sampler::RecordedFile>& files, const sampler::Sampler& recorder,
                bool json) {
    if (json) {
        std::printf("{\"files\": [");
    }
    for (size_t f = 0; f < files.size(); ++f) {
        const sampler::RecordedFile& file = files[f];
        // A device that is gone has no slot, and its three counters are then printed as 0. The
        // loss report is unaffected, because it travels with the file.
        const DeviceSlot* slot = SlotOf(file.recorder);
        // The counters come from the device's slot, not from the file. They are three separate
        // loads, made before RunRecord stops the captures and the receiver, so they need not
        // describe the same instant.
        const uint32_t packets =
            slot ? slot->samples.recordingRing.capture.packetsReceived.load() : 0;
        const uint32_t dropped = slot ? slot->samples.recordingRing.capture.dropped.load() : 0;
        const uint32_t restored = slot ? slot->samples.recordingRing.capture.restored.load() : 0;
        const sampler::LossReport& r = file.report;
        if (!json) {
            std::printf("%s", sampler::FormatLossReport(file.path, r).c_str());
            std::printf("  packets %u, sequence drops %u, restored %u%s\n", packets, dropped,
                        restored, file.failed ? ", WRITING FAILED" : "");
            continue;
        }
        // The separator comes before each element but the first, which keeps the array free of a
        // trailing comma. The casts match %llu whatever 64-bit type the platform uses.
        std::printf(
            "%s{\"file\": \"%s\", \"samples\": %llu, \"first_index\": %u, \"blank\": %llu, "
            "\"cuts\": %u, \"given_up\": %llu, \"packets\": %u, \"drops\": %u, \"restored\": %u, "
            "\"failed\": %s, \"losses\": [",
            f == 0 ? "" : ", ", JsonEscaped(file.path).c_str(),
            static_cast<unsigned long long>(r.samplesWritten), r.firstStreamIndex,
            static_cast<unsigned long long>(r.blankSamples), r.cuts,
            static_cast<unsigned long long>(r.cappedSamples), packets, dropped, restored,
            file.failed ? "true" : "false");
        for (size_t e = 0; e < r.entries.size(); ++e) {
            const sampler::LossEntry& entry = r.entries[e];
            // Whatever is neither Blank nor Cut is reported as given_up, so a new LossKind would
            // need its own branch here.
            const char* kind = entry.kind == sampler::LossKind::Blank ? "blank"
                               : entry.kind == sampler::LossKind::Cut ? "cut"
                                                                      : "given_up";
            std::printf("%s{\"kind\": \"%s\", \"file_sample\": %llu, \"index\": %u, \"count\": %u}",
                        e == 0 ? "" : ", ", kind, static_cast<unsigned long long>(entry.fileSample),
                        entry.streamIndex, entry.count);
        }
        std::printf("]}");
    }
    if (json) {
        std::printf("], \"foreign_datagrams\": %llu}\n",
                    static_cast<unsigned long long>(recorder.foreignDatagrams()));
    }
}

}  // namespace

// The order matters: open and check the devices, start the receiver, start the captures, record,
// then stop captures and receiver. Each early return happens before a capture has been started, so
// only the paths after that point have to undo one.
int RunRecord(const CommandArgs& arguments) {
    CommandArguments parsed;
    if (!ParseOrReport("record", arguments,
                       {.json = true, .force = true, .seconds = true, .autotrig = true}, 2, -1,
                       parsed)) {
        return kExitUsage;
    }
    const std::string show = parsed.positional[0];
    std::vector<std::string> devices(parsed.positional.begin() + 1, parsed.positional.end());
    // Declared ahead of the recorder and the receiver, so the devices are destroyed after both of
    // them on every return path.
    std::vector<std::unique_ptr<OpenedDevice>> opened;
    const int status = OpenNamedDevices({devices, parsed.force, 0}, opened);
    if (status != kExitOk) {
        return status;
    }
    std::vector<DeviceHandle> recorders;
    for (const auto& device : opened) {
        const DeviceSlot* slot = SlotOf(device->handle());
        if (slot == nullptr || !sampler::IsRecorderDevice(*slot)) {
            std::fprintf(stderr, "vorixctl: %s cannot record samples\n", device->label().c_str());
            return kExitRefused;
        }
        recorders.push_back(device->handle());
    }
    sampler::Sampler recorder;
    recorder.SetDevices(recorders, {});
    sampler::SampleReceiver receiver(recorder);
    std::string error;
    // The receiver listens before any device is asked to send; otherwise the first packets would
    // have nowhere to go.
    if (!receiver.Start(
            sampler::SamplerInterfaceAddress(IniFile(UsableSettingsFile("VorixNET.ini"))),
            sampler::kSampleReceivePort, error)) {
        std::fprintf(stderr, "vorixctl: %s\n", error.c_str());
        return kExitFailed;
    }
    int result = kExitOk;
    // The loop goes on after a failure, so each device gets its start attempt and its own message.
    // One failure is enough to skip the recording.
    for (DeviceHandle handle : recorders) {
        if (recorder.StartCapture(handle) != sampler::CaptureStart::Started) {
            std::fprintf(stderr, "vorixctl: the device did not confirm the start of sampling\n");
            result = kExitFailed;
        }
    }
    if (result == kExitOk) {
        SleepUnlessStopped(kSettleMs);
        const sampler::RecStep step = recorder.Rec(show, parsed.autotrig);
        if (step != sampler::RecStep::Started) {
            std::fprintf(stderr, "vorixctl: %s\n", RecStepText(step));
            result = kExitFailed;
        } else {
            SleepUnlessStopped(parsed.durationMs.value_or(kDefaultMs));
            const std::vector<sampler::RecordedFile> files = recorder.Stop();
            PrintFiles(files, recorder, parsed.json);
            // The report is printed even when writing failed; a single failed file turns the exit
            // status into a failure.
            for (const sampler::RecordedFile& file : files) {
                if (file.failed) {
                    result = kExitFailed;
                }
            }
        }
    }
    // Reached with or without a recording. It also covers devices that did not confirm their
    // start, since such a device may be sampling all the same.
    for (DeviceHandle handle : recorders) {
        recorder.StopCapture(handle);
    }
    receiver.Stop();
    std::fflush(stdout);
    return result;
}

}  // namespace vorix::ctl
