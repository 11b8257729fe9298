/*
 * Turns play, pause, seek and stop calls from one control thread into work for a worker thread
 * that runs the playback. The two sides meet in the shared sampler state, the atomic clock words
 * and a stop flag. A start prepares the outputs before the thread exists, and a stop joins the
 * thread before it takes them down. Pause and resume only change the sampler state; the worker
 * notices the change in its loop and acts on it.
 */
#include "sampler/ShowPlayer.h"

#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "devicelink/Transport.h"
#include "sampler/Sampler.h"

namespace vorix::sampler {
namespace {

// The worker checks the state at this interval while paused, so a resume or stop is noticed about
// 10 ms late at most.
constexpr int kPausedWaitMs = 10;

// Null when the handle has no slot at present, so callers test the result.
DeviceSlot* SlotOf(DeviceHandle handle) {
    const int index = SlotOfDevice(handle);
    return index == kNoDevice ? nullptr : &Devices().slots[index];
}

std::atomic<SamplerState>& State() {
    return SharedSamplerState();
}

}  // namespace

// playback_ keeps a reference to words_, which is therefore declared before it and destroyed after
// it.
ShowPlayer::ShowPlayer(ShowAudio* audio, ShowDeviceControl& control, ShowTimeSource& time)
    : audio_(audio), control_(control), time_(time), playback_(words_, time, audio) {}

// Destroying a std::thread that is still joinable ends the program, so the worker is joined first.
ShowPlayer::~ShowPlayer() {
    Stop();
}

// Call this with no show playing: it resets the prepared flags and saved stream modes by which
// Stop ends the outputs. All devices begin without a stream.
void ShowPlayer::SetOutputs(std::vector<DeviceHandle> outputs) {
    outputs_ = std::move(outputs);
    show_.streamMap.assign(outputs_.size(), -1);
    show_.geometry.assign(outputs_.size(), ShowGeometryValues{});
    prepared_.assign(outputs_.size(), 0);
    savedStreamMode_.assign(outputs_.size(), kStreamPlainFrames);
}

const LoadedDacShow& ShowPlayer::Load(const std::string& comboText) {
    // The worker may be reading the streams that the next line destroys, so it has to end first.
    Stop();
    show_ = LoadedDacShow{};
    std::vector<OutputDeviceText> texts;
    for (DeviceHandle handle : outputs_) {
        const DeviceSlot* slot = SlotOf(handle);
        // A device without a slot still gets an entry, with empty texts, so the indices stay those
        // of outputs_.
        texts.push_back({handle, slot != nullptr ? slot->device.identityText : "",
                         slot != nullptr ? slot->device.nameText : ""});
    }
    static NullShowAudio silent;
    show_ = LoadDacShow(comboText, texts, audio_ != nullptr ? *audio_ : silent);
    words_.offsetMs.store(show_.audioOffsetMs);
    for (size_t d = 0; d < outputs_.size(); ++d) {
        if (DeviceSlot* slot = SlotOf(outputs_[d])) {
            slot->correction.show_swap_xy = show_.geometry[d].swapXy;
            slot->correction.show_size_x = show_.geometry[d].sizeX;
            slot->correction.show_size_y = show_.geometry[d].sizeY;
        }
    }
    return show_;
}

void ShowPlayer::CloseStreams() {
    Stop();
    for (LoadedStream& stream : show_.streams) {
        // Only the file goes; the entry stays, so the indices in streamMap keep their meaning and
        // PrepareStreamOutput skips the stream.
        stream.file.reset();
    }
}

// True from the start of the thread until Stop has joined it, which includes a pause.
bool ShowPlayer::playing() const {
    return worker_.joinable();
}

PlayStep ShowPlayer::Play(int position) {
    // The state is shared with other users of the sampler, so Playing and PlaybackPaused are taken
    // as this player's own only together with playing(). In any state but Idle a new start is
    // ignored.
    const SamplerState state = State().load();
    if (state == SamplerState::Playing && playing()) {
        State().store(SamplerState::PlaybackPaused);
        return PlayStep::kPaused;
    }
    if (state == SamplerState::PlaybackPaused && playing()) {
        State().store(SamplerState::Playing);
        return PlayStep::kResumed;
    }
    if (state != SamplerState::Idle || show_.windows.showLength <= 0) {
        return PlayStep::kIgnored;
    }
    // The windows follow the offset as it is now (the track bar may have moved it).
    show_.windows = ComputeShowWindows(show_.laserLength, show_.audio.lengthMs,
                                       words_.offsetMs.load(), !show_.streams.empty());
    playback_.SetShow(show_.windows, show_.audio.lengthMs > 0, show_.audio.openCommand);
    refused_.clear();
    for (size_t d = 0; d < outputs_.size(); ++d) {
        PrepareStreamOutput(d);
    }
    words_.showTime.store(0);
    words_.audioTime.store(-1);
    words_.laserTime.store(0);
    // Comes after the windows are computed, since it scales by the show length. The user request
    // it leaves makes the first pass set the clock and start the devices at this position.
    Seek(position);
    words_.pendingVolume.store(volume_);
    words_.audioState.store(static_cast<int>(AudioState::kNotStarted));
    State().store(SamplerState::Playing);
    // Cleared before the thread starts; a flag left set by the last Stop would end the new loop at
    // once.
    stopWorker_.store(false);
    worker_ = std::thread([this] { WorkerLoop(); });
    return PlayStep::kStarted;
}

void ShowPlayer::Stop() {
    if (!playing()) {
        return;
    }
    stopWorker_.store(true);
    // After the join no pass can refill a ring or restart a device while the outputs below are
    // shut down. Without a running thread Stop has returned already, so repeated calls do nothing.
    worker_.join();
    State().store(SamplerState::Idle);
    for (size_t d = 0; d < outputs_.size(); ++d) {
        StopStreamOutput(d);
    }
}

// A paused show does not end here. Looping is a full stop and start, so the devices leave sample
// output in between and the windows are computed afresh.
TickOutcome ShowPlayer::Tick(bool loop) {
    if (!playing() || State().load() != SamplerState::Playing ||
        words_.showTime.load() < show_.windows.showLength) {
        return TickOutcome::kNothing;
    }
    Stop();
    if (loop) {
        Play(0);
        return TickOutcome::kLooped;
    }
    return TickOutcome::kEnded;
}

void ShowPlayer::Seek(int position) {
    position = std::clamp(position, 0, kPositionSteps - 1);
    // Multiplied before dividing to keep the precision: position 250 of a 200,000 ms show is
    // 50,000 ms. positionNow reverses this.
    words_.Seek(static_cast<int64_t>(position) * show_.windows.showLength / kPositionSteps);
}

void ShowPlayer::SetVolume(int volume) {
    // Kept for the next start as well; a running worker picks the pending value up in its next
    // pass.
    volume_ = std::clamp(volume, 1, 1000);
    words_.pendingVolume.store(volume_);
}

void ShowPlayer::SetOffsetSteps(int steps) {
    // The clock uses the new offset from its next reading, the windows only from the next Play.
    // Raising it from 0 by three steps moves the laser time back 150 ms, which is over the drift
    // limit and so makes running devices restart.
    words_.offsetMs.store(static_cast<int64_t>(std::clamp(steps, -2000, 2000)) * kOffsetStepMs);
}

void ShowPlayer::SetPauseSteps(int steps) {
    words_.pauseSamples.store(std::clamp(steps, 1, 30) * kPauseStepSamples);
}

int ShowPlayer::positionNow() const {
    const int64_t length = show_.windows.showLength;
    if (length <= 0) {
        return 0;
    }
    return static_cast<int>(std::clamp<int64_t>(words_.showTime.load() * kPositionSteps / length, 0,
                                                kPositionSteps - 1));
}

int ShowPlayer::StreamOf(size_t device) const {
    return device < show_.streamMap.size() ? show_.streamMap[device] : -1;
}

void ShowPlayer::SetStream(size_t device, int stream) {
    if (device >= outputs_.size()) {
        return;
    }
    if (stream >= 0) {
        // The index is not checked against the loaded streams here; PrepareStreamOutput does that
        // and attaches nothing for one out of range.
        show_.streamMap[device] = stream;
        if (playing()) {
            PrepareStreamOutput(device);
        }
    } else {
        StopStreamOutput(device);
        show_.streamMap[device] = -1;
    }
}

// Also switches streams in mid-show: a device already prepared keeps its sample output and only
// gets the new stream attached.
void ShowPlayer::PrepareStreamOutput(size_t device) {
    const int index = SlotOfDevice(outputs_[device]);
    playback_.Detach(index);  // the device's stream is forgotten first
    const int stream = show_.streamMap[device];
    if (index == kNoDevice || stream < 0 || stream >= static_cast<int>(show_.streams.size()) ||
        !show_.streams[stream].file) {
        return;
    }
    if (!prepared_[device]) {
        if (!control_.StartOutput(outputs_[device])) {
            // One refusal does not stop the others. The list grows with later stream choices until
            // the next Play clears it.
            refused_.push_back(outputs_[device]);
            return;
        }
        DeviceSlot& slot = Devices().slots[index];
        {
            std::lock_guard<std::mutex> guard(slot.frames.frameMutex);
            SampleRing& ring = slot.samples.outputRing;
            ring.writePosition.store(ring.start, std::memory_order_relaxed);
            ring.readPosition.store(ring.start, std::memory_order_relaxed);
            ring.writeCounter.store(0);
            ring.readCounter.store(0);
            slot.samples.pauseLoopLength.store(0);
        }
        // Saved before it is overwritten, so StopStreamOutput can put the earlier mode back.
        savedStreamMode_[device] = slot.frames.streamMode.load();
        // With a positive offset the laser starts later than the show, so the device stays out of
        // ring mode until its first restart switches it.
        slot.frames.streamMode.store(words_.offsetMs.load() > 0 ? kStreamBufferedFrames
                                                                : kStreamSampleRing);
        slot.samples.samplePacingSelector.store(0);
        slot.correction.showPlaying = 1;
        prepared_[device] = 1;
    }
    // Attached last: the worker may already be running, and from here on its passes may fill the
    // ring.
    playback_.Attach(index, show_.streams[stream].file.get());
}

// Detaching comes first so that no pass writes to the ring during the shutdown. A device never
// prepared, or one that refused, is only detached and gets no stop records or blank frame.
void ShowPlayer::StopStreamOutput(size_t device) {
    const int index = SlotOfDevice(outputs_[device]);
    playback_.Detach(index);
    if (!prepared_[device]) {
        return;
    }
    prepared_[device] = 0;
    control_.StopOutput(outputs_[device]);
    if (index != kNoDevice) {
        DeviceSlot& slot = Devices().slots[index];
        slot.frames.streamMode.store(savedStreamMode_[device]);
        slot.samples.samplePacingSelector.store(0);
        slot.correction.showPlaying = 0;
        // Only now, with no more sample blocks going out, may a pause loop end: the ring
        // behind it still holds lit samples of the show.
        std::lock_guard<std::mutex> guard(slot.frames.frameMutex);
        slot.samples.pauseLoopLength.store(0);
        SampleRing& ring = slot.samples.outputRing;
        // Moving the read side up to the write side empties the ring, so none of the show's
        // remaining samples can still be sent.
        ring.readPosition.store(ring.writePosition.load(std::memory_order_relaxed),
                                std::memory_order_relaxed);
        ring.readCounter.store(ring.writeCounter.load());
    }
    // Whatever the show lit goes dark, and the device confirms it.
    control_.Darken(outputs_[device]);
}

void ShowPlayer::WorkerLoop() {
    // Linux allows 15 characters for a thread name, and a longer one is not set.
    pthread_setname_np(pthread_self(), kShowWorkerThreadName);
    playback_.Begin(volume_);
    // Starts as Playing, so a pause made during the warm-up is still seen as a change and
    // PauseOnce runs.
    SamplerState last = SamplerState::Playing;
    while (!stopWorker_.load()) {
        const SamplerState state = State().load();
        if (state == SamplerState::Playing) {
            // Resume has to precede the pass, which then handles the seek that it leaves.
            if (last == SamplerState::PlaybackPaused) {
                playback_.Resume();
            }
            time_.SleepMs(playback_.Pass());
        } else {
            // Only the change into the pause builds the loops; later rounds just wait.
            if (state == SamplerState::PlaybackPaused && last == SamplerState::Playing) {
                playback_.PauseOnce();
            }
            time_.SleepMs(kPausedWaitMs);
        }
        last = state;
    }
    playback_.End();
}

// Show time 83,456 of 200,000 ms gives "1:23.4 / 1:56.5". Tenths are cut off, not rounded, and a
// time outside the show is clamped, so neither part is negative.
std::string ShowPositionText(int64_t showMs, int64_t lengthMs) {
    const int64_t played = std::clamp<int64_t>(showMs, 0, std::max<int64_t>(lengthMs, 0));
    const int64_t left = std::max<int64_t>(lengthMs - played, 0);
    char text[64];
    std::snprintf(text, sizeof text, "%i:%02i.%i / %i:%02i.%i", static_cast<int>(played / 60000),
                  static_cast<int>(played / 1000 % 60), static_cast<int>(played / 100 % 10),
                  static_cast<int>(left / 60000), static_cast<int>(left / 1000 % 60),
                  static_cast<int>(left / 100 % 10));
    return text;
}

// The drift shown belongs to the device checked last, and is positive when that device is ahead of
// the clock. The casts give %i the int it expects.
std::string PlayerMemoText(const ShowClockWords& words, const LoadedDacShow& show) {
    char text[320];
    const ShowWindows& w = show.windows;
    std::snprintf(text, sizeof text,
                  "dbg:%i\r\nTotal:%i\r\nAudio:%i ILDA:%i\r\nAudio_Start:%i Audio_End:%i\r\n"
                  "ILDA_Start:%i ILDA_End:%i\r\n",
                  static_cast<int>(words.lastDrift.load()), static_cast<int>(w.showLength),
                  static_cast<int>(show.audio.lengthMs), static_cast<int>(show.laserLength),
                  static_cast<int>(w.audioStart), static_cast<int>(w.audioEnd),
                  static_cast<int>(w.ildaStart), static_cast<int>(w.ildaEnd));
    return text;
}

}  // namespace vorix::sampler
