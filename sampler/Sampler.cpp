/*
 * Runs recording on sampler devices: a recorder is told to send samples, OnDatagram stores them in
 * that slot's recording ring, and a worker thread takes them from the ring into one file per
 * recorder. Handles become slot indexes through SlotIndexOf, and the per-device arrays are indexed
 * by slot. StartCapture has to come before Rec, since Rec opens files only for recorders that are
 * capturing. The shared SamplerState decides what Rec, Stop, the worker and OnDatagram do; with
 * auto trigger it stays Armed until a lit sample makes Trigger switch it to Recording.
 */
#include "sampler/Sampler.h"

#include <algorithm>
#include <chrono>

#include "devicelink/ControlCommand.h"
#include "devicelink/ControlRecord.h"
#include "devicelink/FrameOutput.h"
#include "devicelink/SampleOutput.h"
#include "devicelink/Transport.h"
#include "platform/Clock.h"
#include "platform/IniFile.h"
#include "sampler/SamplePacketStore.h"

namespace vorix::sampler {
namespace {

constexpr uint16_t kStartSampling = 13;
constexpr uint16_t kStopSampling = 0xFFFF;
constexpr uint16_t kNoSampleOutputFlag = 1u << 0;
constexpr uint16_t kNoRecorderFlag = 1u << 1;
constexpr uint32_t kBlankWaitMs = 1000;
constexpr uint8_t kSampleKind = 30;

// Handles are 1-based and slots 0-based: handle 1 gives 0, handle kSlotCount gives kSlotCount - 1,
// and 0 or anything beyond gives -1.
int SlotIndexOf(DeviceHandle handle) {
    return handle >= 1 && handle <= kSlotCount ? handle - 1 : -1;
}

DeviceSlot& SlotAt(int index) {
    return Devices().slots[index];
}

int Send(DeviceHandle handle, const ControlRecord& record) {
    const int slot = SlotOfDevice(handle);
    return slot == kNoDevice ? -1 : SendControl(slot, record);
}

ShowDeviceText TextOf(const DeviceSlot& slot) {
    return {slot.device.identityText, slot.device.ipText, slot.device.nameText};
}

}  // namespace

std::atomic<SamplerState>& SharedSamplerState() {
    static std::atomic<SamplerState> state{SamplerState::Idle};
    return state;
}

// The flag only takes the role away: hardware id 4 with samplerFlags 2 is no recorder but still an
// output device, while with samplerFlags 0 it is both.
bool IsRecorderDevice(const DeviceSlot& slot) {
    const int32_t id = slot.device.info.hardwareId;
    return id >= 3 && id <= 5 && (slot.settings.samplerFlags & kNoRecorderFlag) == 0;
}

bool IsOutputDevice(const DeviceSlot& slot) {
    return (slot.settings.samplerFlags & kNoSampleOutputFlag) == 0;
}

Sampler::Sampler() {
    // A zeroed entry would mean slot 0, a valid recorder, so both maps must start at -1.
    for (auto& entry : monitorOf_) {
        entry.store(-1);
    }
    streamMap_.fill(-1);
}

Sampler::~Sampler() {
    // Destroying a std::thread that is still joinable ends the program, so a recording still
    // running is stopped first.
    if (worker_.joinable()) {
        Stop();
    }
}

// The worker and OnDatagram walk these lists without a lock, so set them before either runs.
// Handles must lie in 1 to kSlotCount, because loops such as the one in WorkerLoop use the slot
// index unchecked.
void Sampler::SetDevices(std::vector<DeviceHandle> recorders, std::vector<DeviceHandle> outputs) {
    recorders_ = std::move(recorders);
    outputs_ = std::move(outputs);
}

CaptureStart Sampler::StartCapture(DeviceHandle recorder) {
    const int index = SlotIndexOf(recorder);
    if (index < 0 || SlotOfDevice(recorder) == kNoDevice) {
        return CaptureStart::NotOpen;
    }
    if (!receiverListening_.load()) {
        return CaptureStart::NoReceiver;
    }
    DeviceSlot& slot = SlotAt(index);
    savedOutputMode_[index] = slot.connection.outputMode.load();
    slot.connection.outputMode.store(kOutputRequestsOnly);
    ControlRecord start;
    start.targetState = kStartSampling;
    if (Send(recorder, start) != 0) {
        // A lost reply may hide a start that worked: ask once to stop, then leave all as it was.
        ControlRecord stop;
        stop.targetState = kStopSampling;
        Send(recorder, stop);
        slot.connection.outputMode.store(savedOutputMode_[index]);
        return CaptureStart::RequestFailed;
    }
    // The ring is reset before capturing_ is set. The release store there pairs with the acquire
    // load in OnDatagram, so a receiver that sees the 1 also sees the reset ring.
    ResetCapture(slot.samples.recordingRing);
    slot.connection.outputMode.store(kOutputRecordingSource);
    slot.connection.recordingFlag.store(1);
    hasFile_[index].store(0);
    capturing_[index].store(1, std::memory_order_release);
    return CaptureStart::Started;
}

void Sampler::StopCapture(DeviceHandle recorder) {
    const int index = SlotIndexOf(recorder);
    if (index < 0 || capturing_[index].load() == 0) {
        return;
    }
    // Monitors fed by this recorder end first; otherwise their outputs would stay in sample output
    // with nothing more arriving.
    for (DeviceHandle output : outputs_) {
        if (MonitorOf(output) == recorder) {
            StopMonitor(output);
        }
    }
    // From here new calls of OnDatagram no longer match this recorder, so late packets count as
    // foreign instead of reaching the ring.
    capturing_[index].store(0, std::memory_order_release);
    ControlRecord stop;
    stop.targetState = kStopSampling;
    Send(recorder, stop);
    DeviceSlot& slot = SlotAt(index);
    slot.connection.recordingFlag.store(0);
    slot.connection.outputMode.store(savedOutputMode_[index]);
}

bool Sampler::Capturing(DeviceHandle recorder) const {
    const int index = SlotIndexOf(recorder);
    return index >= 0 && capturing_[index].load() != 0;
}

bool Sampler::AnyCapturing() const {
    return std::any_of(recorders_.begin(), recorders_.end(),
                       [this](DeviceHandle recorder) { return Capturing(recorder); });
}

bool Sampler::StartMonitor(DeviceHandle output, DeviceHandle recorder) {
    const int index = SlotIndexOf(output);
    const int source = SlotIndexOf(recorder);
    if (index < 0 || source < 0 || monitorOf_[index].load() >= 0) {
        return false;
    }
    ControlRecord start;
    start.sampleMode = control::kSampleOutput;
    if (Send(output, start) != 0) {
        return false;
    }
    DeviceSlot& slot = SlotAt(index);
    // The ring empties when the next packet starts a new run in it.
    ResetCapture(slot.samples.outputRing);
    savedStreamMode_[index] = slot.frames.streamMode.load();
    slot.frames.streamMode.store(kStreamSampleRing);
    slot.samples.samplePacingSelector.store(kPacingLive);
    // Set last: from this store on OnDatagram copies the recorder's packets into the output ring,
    // which must be reset and selected by then.
    monitorOf_[index].store(static_cast<int8_t>(source), std::memory_order_release);
    return true;
}

void Sampler::StopMonitor(DeviceHandle output) {
    const int index = SlotIndexOf(output);
    if (index < 0 || monitorOf_[index].load() < 0) {
        return;
    }
    // Cleared before the device is told to stop, so that the receiver stops feeding the ring
    // before the modes are put back.
    monitorOf_[index].store(-1, std::memory_order_release);
    ControlRecord monitoring;
    monitoring.sampleMode = control::kSampleMonitoring;
    Send(output, monitoring);
    ControlRecord off;
    off.networkMode = control::kEnterNetworkMode;
    off.sampleMode = control::kSampleOff;
    Send(output, off);
    DeviceSlot& slot = SlotAt(index);
    slot.frames.streamMode.store(savedStreamMode_[index]);
    slot.samples.samplePacingSelector.store(kPacingShow);
    // Whatever the monitor lit goes dark, and the device confirms it.
    if (BlankOutput(output) == 0) {
        uint16_t status = 0;
        int done = 0;
        WaitFrameDone(output, kBlankWaitMs, &status, &done);
    }
}

DeviceHandle Sampler::MonitorOf(DeviceHandle output) const {
    const int index = SlotIndexOf(output);
    const int source = index < 0 ? -1 : monitorOf_[index].load();
    // A slot index becomes a handle by adding 1: source 2 gives handle 3, while -1 gives 0, which
    // is no device.
    return source < 0 ? 0 : source + 1;
}

DeviceHandle Sampler::StreamMapOf(DeviceHandle output) const {
    const int index = SlotIndexOf(output);
    return index < 0 || streamMap_[index] < 0 ? 0 : streamMap_[index] + 1;
}

RecStep Sampler::Rec(const std::string& showFile, bool autoTrig, const std::string& audioFile,
                     int audioOffsetMs) {
    std::atomic<SamplerState>& state = SharedSamplerState();
    switch (state.load()) {
        case SamplerState::Recording:
            // The files stay open and the worker keeps running; its duty step is just skipped
            // until the state is Recording again.
            state.store(SamplerState::RecordingPaused);
            return RecStep::Paused;
        case SamplerState::RecordingPaused: {
            // Not while a duty step of the worker runs.
            std::lock_guard lock(workerMutex_);
            for (DeviceHandle recorder : recorders_) {
                const int index = SlotIndexOf(recorder);
                if (hasFile_[index].load() != 0) {
                    tracks_[index].Resume(SlotAt(index).samples.recordingRing);
                }
            }
            state.store(SamplerState::Recording);
            return RecStep::Resumed;
        }
        case SamplerState::Idle:
            break;
        default:
            return RecStep::Ignored;
    }
    if (showFile.empty()) {
        return RecStep::NoFile;
    }
    std::vector<DeviceHandle> ticked;
    for (DeviceHandle recorder : recorders_) {
        if (Capturing(recorder)) {
            ticked.push_back(recorder);
        }
    }
    if (ticked.empty()) {
        return RecStep::NoDevices;
    }
    const int count = static_cast<int>(ticked.size());
    bool opened = true;
    // Files are numbered by position among the capturing recorders, not by slot: two of them with
    // show.ini give show_01.lsd and show_02.lsd, a single one gives show.lsd. The first failed
    // open ends the loop.
    for (int k = 0; k < count && opened; ++k) {
        const int index = SlotIndexOf(ticked[k]);
        SampleRing& ring = SlotAt(index).samples.recordingRing;
        opened = tracks_[index].Open(SampleFileName(showFile, k + 1, count), ring.elementSize);
        if (opened) {
            RecordingTrack::SkipToNewest(ring);
            hasFile_[index].store(1);
        }
    }
    // One failed open closes every ticked track and clears its file mark; the state is still Idle,
    // so Rec can be tried again.
    if (!opened) {
        for (DeviceHandle recorder : ticked) {
            const int index = SlotIndexOf(recorder);
            tracks_[index].Close();
            hasFile_[index].store(0);
            SlotAt(index).samples.recordingRing.capture.holdElementSize.store(0);
        }
        return RecStep::CannotOpen;
    }
    showFile_ = showFile;
    // The monitor assignment at this moment becomes the playback map of the show file, so it has
    // to be copied before WriteShow runs.
    for (DeviceHandle output : outputs_) {
        const int index = SlotIndexOf(output);
        streamMap_[index] = monitorOf_[index].load();
    }
    WriteShow(true, audioFile, audioOffsetMs);
    recordingStartMs_.store(MilliTime());
    {
        std::lock_guard lock(workerMutex_);
        // An earlier Stop leaves this true, which would end the new worker at once.
        workerStop_ = false;
    }
    state.store(autoTrig ? SamplerState::Armed : SamplerState::Recording);
    // Only Idle leads here, and Stop joins the old thread before it stores Idle; assigning over a
    // joinable std::thread would end the program.
    worker_ = std::thread([this] { WorkerLoop(); });
    return RecStep::Started;
}

std::vector<RecordedFile> Sampler::Stop(const std::string& audioFile) {
    std::vector<RecordedFile> files;
    std::atomic<SamplerState>& state = SharedSamplerState();
    const SamplerState now = state.load();
    if (now != SamplerState::Recording && now != SamplerState::RecordingPaused &&
        now != SamplerState::Armed) {
        return files;
    }
    {
        // Setting the flag under the mutex keeps the worker from missing the wake-up between
        // testing it and going to sleep.
        std::lock_guard lock(workerMutex_);
        workerStop_ = true;
    }
    workerWake_.notify_all();
    if (worker_.joinable()) {
        // The tracks are closed only after the worker has ended, since its duty step uses them.
        worker_.join();
    }
    state.store(SamplerState::Idle);
    for (DeviceHandle recorder : recorders_) {
        const int index = SlotIndexOf(recorder);
        if (hasFile_[index].load() == 0) {
            continue;
        }
        RecordingTrack& track = tracks_[index];
        track.Close();
        files.push_back({recorder, track.path(), track.failed(), track.report()});
        hasFile_[index].store(0);
        SlotAt(index).samples.recordingRing.capture.holdElementSize.store(0);
    }
    IniFile(showFile_).WriteString("Show", "Audio_File", audioFile);
    return files;
}

void Sampler::WriteShow(bool isNew, const std::string& audioFile, int audioOffsetMs) {
    SamplerShow show;
    show.audioFile = audioFile;
    show.audioOffsetMs = audioOffsetMs;
    std::array<int, kSlotCount> streamOf{};
    for (DeviceHandle recorder : recorders_) {
        const int index = SlotIndexOf(recorder);
        if (hasFile_[index].load() != 0) {
            show.streams.push_back({tracks_[index].path(), TextOf(SlotAt(index))});
            streamOf[index] = static_cast<int>(show.streams.size());
        }
    }
    std::array<bool, kSlotCount> mapped{};
    for (DeviceHandle output : outputs_) {
        const int index = SlotIndexOf(output);
        const int source = streamMap_[index];
        if (source < 0 || streamOf[source] == 0) {
            continue;
        }
        mapped[source] = true;
        const DeviceSlot& slot = SlotAt(index);
        ShowProjector projector{streamOf[source], TextOf(slot), source != index};
        projector.swapXy = slot.correction.geo_swap_xy;
        projector.sizeX = slot.correction.geo_size_x;
        projector.sizeY = slot.correction.geo_size_y;
        show.projectors.push_back(projector);
    }
    // A recorder that no output was mapped to plays its own stream. With files for slots 0 and 2
    // and output slot 1 following slot 0, the projectors are slot 1 on stream 1 with geometry,
    // then slot 2 on stream 2 without.
    for (DeviceHandle recorder : recorders_) {
        const int index = SlotIndexOf(recorder);
        if (streamOf[index] != 0 && !mapped[index]) {
            show.projectors.push_back({streamOf[index], TextOf(SlotAt(index)), false});
        }
    }
    WriteSamplerShowFile(showFile_, show, isNew);
}

void Sampler::WorkerLoop() {
    // The mutex is released only inside wait_for, so a resume in Rec and Stop both wait for a
    // running duty step to finish.
    std::unique_lock lock(workerMutex_);
    while (!workerStop_) {
        workerWake_.wait_for(lock, std::chrono::milliseconds(kDutyPeriodMs),
                             [this] { return workerStop_; });
        if (workerStop_) {
            break;
        }
        if (SharedSamplerState().load() != SamplerState::Recording) {
            continue;
        }
        for (DeviceHandle recorder : recorders_) {
            const int index = SlotIndexOf(recorder);
            if (hasFile_[index].load() != 0) {
                DeviceSlot& slot = SlotAt(index);
                tracks_[index].Duty(slot.samples.recordingRing, slot.frames.frameMutex);
            }
        }
    }
}

void Sampler::OnDatagram(uint32_t sender, const uint8_t* datagram, size_t length, uint32_t nowMs) {
    int source = -1;
    for (DeviceHandle recorder : recorders_) {
        const int index = SlotIndexOf(recorder);
        if (capturing_[index].load(std::memory_order_acquire) != 0 &&
            SlotAt(index).connection.ipAddress.load(std::memory_order_relaxed) == sender) {
            source = index;
            break;
        }
    }
    // The length test has to come before the byte test: datagram[14] exists only from 15 bytes on.
    if (source < 0 || length < 15 || datagram[14] != kSampleKind) {
        foreign_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    DeviceSlot& slot = SlotAt(source);
    // Arriving samples show the capturing device is alive, whatever its replies do.
    slot.connection.lastReplyTime.store(nowMs, std::memory_order_relaxed);
    StoreSamplePacket(datagram, length, slot.samples.recordingRing, RingRole::Recording,
                      slot.frames.frameMutex);
    for (DeviceHandle output : outputs_) {
        const int index = SlotIndexOf(output);
        if (monitorOf_[index].load(std::memory_order_acquire) == source) {
            DeviceSlot& target = SlotAt(index);
            StoreSamplePacket(datagram, length, target.samples.outputRing, RingRole::Output,
                              target.frames.frameMutex);
        }
    }
    if (SharedSamplerState().load() == SamplerState::Armed) {
        // Overwritten by each packet while armed, so after the trigger it holds the arrival time
        // of the packet that set it off.
        recordingStartMs_.store(nowMs);
        if (NewestSampleLit(slot.samples.recordingRing)) {
            Trigger();
        }
    }
}

void Sampler::Trigger() {
    // Every file starts a little before the first lit sample, never before its run began.
    for (DeviceHandle recorder : recorders_) {
        const int index = SlotIndexOf(recorder);
        if (hasFile_[index].load() == 0) {
            continue;
        }
        SampleRing& ring = SlotAt(index).samples.recordingRing;
        const uint32_t written = ring.writeCounter.load(std::memory_order_acquire);
        // With 5000 samples written and a run that began at 4990, at most 10 are taken back, and
        // fewer if kTriggerPreRoll is smaller.
        const uint32_t back = std::min(kTriggerPreRoll, written - NewestRunStart(ring));
        ring.readCounter.store(written - back, std::memory_order_release);
        ring.readPosition = (written - back) % kRingSamples;
    }
    // Stored after the read positions are set, because the worker starts reading as soon as it
    // sees Recording.
    SharedSamplerState().store(SamplerState::Recording);
}

}  // namespace vorix::sampler
