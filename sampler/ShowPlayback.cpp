/*
 * Plays a show's sample streams into the output rings of the attached devices and keeps them in
 * step with one show clock. A pass takes the clock, starts or stops the audio at its window, then
 * restarts or tops up the rings and compares what each running device has read with the laser
 * time. Seeks, audio starts and too much drift share one remedy: the ring is rebuilt at the
 * current laser time. Restarts and pause loops take the device lock first and the slot's frame
 * mutex second; keep that order.
 */
#include "sampler/ShowPlayback.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>

#include "devicelink/SamplePackets.h"
#include "devicelink/Transport.h"

namespace vorix::sampler {
namespace {

constexpr uint32_t kRingSamples = kSampleRingCapacity;
constexpr uint32_t kBlockSamples = static_cast<uint32_t>(wire::kSamplesPerBlock);
// At 100 samples per ms a 10 ms wait uses about 1,000 samples, while refilling begins below
// 54,000, so a pass can come late without emptying the ring.
constexpr int kPassWaitMs = 10;
constexpr int kLagWaitMs = 1;
constexpr int kWarmUpMs = 10;
// The step factor 0.02 in BuildPauseLoop is 1/50 and has to change together with this length.
constexpr uint32_t kLoopReturnSamples = 50;
constexpr uint32_t kLoopDarkUntil = 100;

DeviceSlot& SlotAt(int index) {
    return Devices().slots[index];
}

// The position is not wrapped here: callers keep it below the ring capacity and split a span that
// crosses the end.
uint8_t* RingAt(SampleRing& ring, uint32_t position) {
    return ring.samples + static_cast<size_t>(position) * kPackedSampleSize;
}

// Sends "<verb> VorixAudio<tail>" without allocating.
AudioResult Command(ShowAudio& audio, const char* verb, const char* tail = "",
                    std::string* reply = nullptr) {
    // The command has to stay under 96 characters, because the view takes its length from
    // snprintf, which reports the full length even for a cut text.
    char text[96];
    const int length = std::snprintf(text, sizeof text, "%s %s%s", verb, kShowAudioAlias, tail);
    return audio.Send(std::string_view(text, static_cast<size_t>(length)), reply);
}

// Sends "<verb> VorixAudio <words> <value>".
AudioResult NumberCommand(ShowAudio& audio, const char* verb, const char* words, int64_t value) {
    char text[96];
    const int length = std::snprintf(text, sizeof text, "%s %s %s %lld", verb, kShowAudioAlias,
                                     words, static_cast<long long>(value));
    return audio.Send(std::string_view(text, static_cast<size_t>(length)));
}

// Clears the colour bytes and keeps the coordinates, so the beam travels the same path unlit.
void Darken(PackedSample& sample) {
    sample.bytes[3] = sample.bytes[4] = sample.bytes[5] = 0;
}

}  // namespace

// Changes to the system time do not move this clock. Its epoch is arbitrary, so only differences
// between readings have a meaning.
int64_t SteadyShowTime::NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void SteadyShowTime::SleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

ShowPlayback::ShowPlayback(ShowClockWords& words, ShowTimeSource& time, ShowAudio* audio)
    : words_(words), time_(time), audio_(audio) {}

// hasAudio_ is true only when an audio object exists, and the other methods test it instead of the
// pointer. The worker reads these values without a lock.
void ShowPlayback::SetShow(const ShowWindows& windows, bool hasAudio, std::string openCommand) {
    windows_ = windows;
    hasAudio_ = hasAudio && audio_ != nullptr;
    openCommand_ = std::move(openCommand);
}

void ShowPlayback::Attach(int index, SampleStream* stream) {
    if (index < 0 || index >= kSlotCount) {
        return;
    }
    // With running cleared, the next pass inside the laser window restarts the device at the
    // current laser time, so a stream attached mid-show joins in step.
    std::lock_guard<std::mutex> guard(devices_[index].lock);
    devices_[index].stream = stream;
    devices_[index].running = false;
}

// A pass holds the same lock while it reads the stream. Once this returns, the worker no longer
// uses the stream through this slot and its owner may close it.
void ShowPlayback::Detach(int index) {
    if (index < 0 || index >= kSlotCount) {
        return;
    }
    Device& entry = devices_[index];
    std::lock_guard<std::mutex> guard(entry.lock);
    entry.stream = nullptr;
    entry.running = false;
}

bool ShowPlayback::Attached(int index) const {
    if (index < 0 || index >= kSlotCount) {
        return false;
    }
    std::lock_guard<std::mutex> guard(devices_[index].lock);
    return devices_[index].stream != nullptr;
}

void ShowPlayback::Begin(int volume) {
    if (hasAudio_) {
        // Opening and starting the audio once, silently, makes the later starts quick.
        audio_->Send(openCommand_);
        // Later seeks and position replies are handled as milliseconds, so the format is set
        // before the first seek.
        Command(*audio_, "set", " time format milliseconds");
        Command(*audio_, "setaudio", " volume to 0");
        Command(*audio_, "seek", " to 0");
        Command(*audio_, "play");
        time_.SleepMs(kWarmUpMs);
        Command(*audio_, "stop");
        NumberCommand(*audio_, "setaudio", "volume to", volume);
        words_.audioState.store(static_cast<int>(AudioState::kStopped));
    } else {
        words_.audioState.store(static_cast<int>(AudioState::kNotStarted));
    }
    // Taken last, so the warm-up does not count as show time.
    timeBase_ = time_.NowMs();
}

// Publishes the show, audio and laser times and returns the laser time. A positive offset delays
// the laser, a negative one the audio. With the audio at 2,000 ms, an offset of 500 gives show
// 2,000 and laser 1,500; an offset of -500 gives 2,500 for both.
int64_t ShowPlayback::TakeClock(int request, int64_t now) {
    const int64_t offset = words_.offsetMs.load();
    const bool audioPlays = words_.audioState.load() == static_cast<int>(AudioState::kPlaying);
    int64_t show = 0;
    if (request == static_cast<int>(SeekRequest::kUser)) {
        show = words_.seekTarget.load();
        if (!audioPlays) {
            timeBase_ = now - show;
        }
        words_.audioTime.store(offset < 0 ? show + offset : show);
    } else if (audioPlays) {
        std::string& reply = reply_;
        int64_t audio = 0;
        if (Command(*audio_, "status", " position", &reply) == AudioResult::kOk) {
            audio = std::strtoll(reply.c_str(), nullptr, 10);
        }
        words_.audioTime.store(audio);
        show = offset < 0 ? audio - offset : audio;
        // Renewed on every reading of the audio, so the computer's clock carries on from the same
        // point when the audio stops at the end of its window.
        timeBase_ = now - show;
    } else {
        show = now - timeBase_;
        words_.audioTime.store(-1);
    }
    words_.showTime.store(show);
    // Below zero until a positive offset has elapsed: show 200 with offset 500 gives -300, and
    // Pass leaves the devices idle.
    const int64_t laser = offset >= 0 ? show - offset : show;
    words_.laserTime.store(laser);
    return laser;
}

// One step of the worker; the result is the wait before the next. r starts as the pending request
// and becomes kAudioStarted if the audio is started here. Any nonzero r restarts the attached
// devices inside the laser window.
int ShowPlayback::Pass() {
    const int request = words_.seekRequest.load();
    int r = request;
    int64_t laser = TakeClock(r, time_.NowMs());

    // The audio window.
    if (hasAudio_) {
        const int64_t show = words_.showTime.load();
        const bool inside = show >= windows_.audioStart && show < windows_.audioEnd;
        const int state = words_.audioState.load();
        if (!inside) {
            if (state == static_cast<int>(AudioState::kPlaying)) {
                Command(*audio_, "stop");
                words_.audioState.store(static_cast<int>(AudioState::kStopped));
            }
        } else if (state == static_cast<int>(AudioState::kStopped) ||
                   r == static_cast<int>(SeekRequest::kUser)) {
            // Started a little ahead: the audio needs a moment to sound.
            NumberCommand(*audio_, "seek", "to", show - windows_.audioStart + kAudioLeadMs);
            Command(*audio_, "play");
            words_.audioState.store(static_cast<int>(AudioState::kPlaying));
            r = static_cast<int>(SeekRequest::kAudioStarted);
            // The clock now follows the audio, so it is read again; the devices restarted below
            // must use that time and not the earlier one.
            laser = TakeClock(r, time_.NowMs());
        }
    }
    if (request != 0) {
        // Cleared only if the word still holds the request handled here, so a user seek that
        // replaced a resynchronise request is kept for the next pass.
        int expected = request;
        words_.seekRequest.compare_exchange_strong(expected, 0);
    }

    bool lagging = false;
    const bool insideLaser = laser >= 0 && words_.showTime.load() >= windows_.ildaStart &&
                             words_.showTime.load() < windows_.ildaEnd;
    for (int index = 0; index < kSlotCount; ++index) {
        Device& device = devices_[index];
        std::lock_guard<std::mutex> guard(device.lock);
        if (device.stream == nullptr) {
            continue;
        }
        if (!insideLaser) {
            // The ring is stale by the time the laser window is entered again, so this forces a
            // rebuild.
            device.running = false;
            continue;
        }
        if (!device.running || r != 0) {
            Restart(index, device, laser);
        }
        // After a restart the same pass tops the ring up from 36,000 samples towards 63,999.
        Fill(index, device, laser);
        SampleRing& ring = SlotAt(index).samples.outputRing;
        // The unsigned difference is read as signed, which survives a wrap of the counter. With
        // timeBase 5,000 and a read counter of 215,000 the device is at 2,100 ms; at laser time
        // 2,130 the drift is -30, so it is behind.
        const auto deviceTime =
            static_cast<int32_t>(ring.readCounter.load(std::memory_order_acquire) -
                                 device.timeBase) /
            kSamplesPerMs;
        const int64_t drift = deviceTime - laser;
        words_.lastDrift.store(drift);
        if (std::llabs(drift) > kDriftLimitMs) {
            // Placed only when no request is waiting, so it cannot overwrite a user seek. The
            // restart follows in the next pass.
            int none = 0;
            words_.seekRequest.compare_exchange_strong(
                none, static_cast<int>(SeekRequest::kResynchronise));
        } else if (drift < 0) {
            // A device up to 100 ms behind is asked to catch up without a restart, and the shorter
            // wait renews the request sooner. One that is ahead by as much is left alone.
            SlotAt(index).samples.sampleCatchUp.store(1, std::memory_order_relaxed);
            lagging = true;
        }
    }

    // Reading and clearing in one step loses no volume set meanwhile; of several set between
    // passes only the last is sent.
    const int volume = words_.pendingVolume.exchange(-1);
    if (volume >= 0 && hasAudio_) {
        NumberCommand(*audio_, "setaudio", "volume to", volume);
    }
    return lagging ? kLagWaitMs : kPassWaitMs;
}

// The caller holds device.lock, and laserTime must not be negative because it becomes an unsigned
// file position. The read counter runs on, so the write counter and timeBase are set relative to
// it. At read 5,000 and laser time 2,000, timeBase is 5,000 - 200,000 and wraps, yet later
// differences come out right.
void ShowPlayback::Restart(int index, Device& device, int64_t laserTime) {
    DeviceSlot& slot = SlotAt(index);
    SampleRing& ring = slot.samples.outputRing;
    device.running = true;
    slot.frames.streamMode.store(kStreamBufferedFrames);  // held while the ring is rebuilt
    {
        std::lock_guard<std::mutex> frame(slot.frames.frameMutex);
        slot.samples.pauseLoopLength.store(0, std::memory_order_release);
        device.filePosition = static_cast<uint64_t>(laserTime) * kSamplesPerMs;
        device.stream->Read(device.filePosition, kRestartSamples, RingAt(ring, 0));
        device.filePosition += kRestartSamples;
        ring.elementSize = kPackedSampleSize;
        ring.writeIncrementPerBlock = 0;
        const uint32_t read = ring.readCounter.load(std::memory_order_acquire);
        ring.writePosition = kRestartSamples;
        ring.readPosition = 0;
        // Stored after the samples are in place, with release, so a reader that acquires the new
        // count also sees them.
        ring.writeCounter.store(read + kRestartSamples, std::memory_order_release);
        device.timeBase = read - static_cast<uint32_t>(laserTime * kSamplesPerMs);
        device.startedRead = read;
    }
    slot.frames.streamMode.store(kStreamSampleRing);
    slot.samples.samplePacingSelector.store(0);
    words_.restarts.fetch_add(1);
}

void ShowPlayback::Fill(int index, Device& device, int64_t laserTime) {
    SampleRing& ring = SlotAt(index).samples.outputRing;
    const uint32_t written = ring.writeCounter.load(std::memory_order_relaxed);
    // Signed, so a read counter that has passed the write counter gives a negative number and not
    // a huge one.
    const auto waiting =
        static_cast<int32_t>(written - ring.readCounter.load(std::memory_order_acquire));
    if (waiting < 1) {
        // Run empty (the device took more than was there): start it again at the laser time.
        Restart(index, device, laserTime);
        return;
    }
    if (waiting >= static_cast<int32_t>(kRefillBelow)) {
        return;
    }
    // With 50,000 waiting, 13,999 samples are read. If they cross the end of the ring, the rest
    // goes to its beginning.
    const uint32_t count = kRefillTo - static_cast<uint32_t>(waiting);
    const uint32_t first = std::min(count, kRingSamples - ring.writePosition);
    device.stream->Read(device.filePosition, first, RingAt(ring, ring.writePosition));
    if (count > first) {
        device.stream->Read(device.filePosition + first, count - first, RingAt(ring, 0));
    }
    device.filePosition += count;
    ring.writePosition = (ring.writePosition + count) % kRingSamples;
    ring.writeCounter.store(written + count, std::memory_order_release);
}

void ShowPlayback::PauseOnce() {
    pausedShowTime_ = words_.showTime.load();
    for (int index = 0; index < kSlotCount; ++index) {
        Device& device = devices_[index];
        std::lock_guard<std::mutex> guard(device.lock);
        if (device.stream != nullptr && device.running) {
            BuildPauseLoop(index, device);
        }
    }
    if (hasAudio_ && words_.audioState.load() == static_cast<int>(AudioState::kPlaying)) {
        Command(*audio_, "pause");
        // Marked stopped and not playing, so the first pass after the resume seeks and starts the
        // audio again.
        words_.audioState.store(static_cast<int>(AudioState::kStopped));
    }
}

// Copies the last samples sent and darkens the seam. In a loop of 3,000, samples 0 to 49 are the
// dark return move, 50 to 99 and 2,950 to 2,999 keep their path unlit, and 100 to 2,949 stay as
// sent.
void ShowPlayback::BuildPauseLoop(int index, Device& device) {
    (void)device;
    DeviceSlot& slot = SlotAt(index);
    SlotSampleRings& samples = slot.samples;
    SampleRing& ring = samples.outputRing;
    std::lock_guard<std::mutex> frame(slot.frames.frameMutex);
    const uint32_t read = ring.readCounter.load(std::memory_order_acquire);
    // Only samples already sent have been corrected; the loop goes out as it is.
    const uint32_t sent = std::min(read - device.startedRead, kRingSamples);
    const uint32_t wanted = static_cast<uint32_t>(std::clamp(
        words_.pauseSamples.load(), 1, static_cast<int>(SlotSampleRings::kPauseLoopCapacity)));
    uint32_t length = std::min(wanted, sent);
    PackedSample* loop = samples.pauseLoop;
    if (length < kLoopDarkUntil + kBlockSamples) {
        // Too little was sent for a loop: a dark one at the centre.
        length = std::max(length, kBlockSamples);
        for (uint32_t i = 0; i < length; ++i) {
            loop[i] = kBlankCentreSample;
        }
    } else {
        // The capacity is added first so the unsigned subtraction cannot go below zero. With read
        // position 1,000 and length 3,000 the copy starts 2,000 before the ring's end and takes
        // its last 1,000 samples from index 0.
        const uint32_t from = (ring.readPosition + kRingSamples - length) % kRingSamples;
        const uint32_t firstCount = std::min(length, kRingSamples - from);
        std::memcpy(loop, RingAt(ring, from), static_cast<size_t>(firstCount) * kPackedSampleSize);
        std::memcpy(loop + firstCount, RingAt(ring, 0),
                    static_cast<size_t>(length - firstCount) * kPackedSampleSize);
        // A dark move from the loop's last point back to where it continues lit.
        const double x1 = SampleX(loop[length - 1]);
        const double y1 = SampleY(loop[length - 1]);
        const double x2 = SampleX(loop[kLoopReturnSamples]);
        const double y2 = SampleY(loop[kLoopReturnSamples]);
        // Starts on the last point and ends one step short of sample 50: from 10,000 to 20,000, i
        // = 25 gives 15,000.
        for (uint32_t i = 0; i < kLoopReturnSamples; ++i) {
            loop[i] = PackSample(static_cast<uint16_t>(x1 + i * (x2 - x1) * 0.02),
                                 static_cast<uint16_t>(y1 + i * (y2 - y1) * 0.02), 0, 0, 0);
        }
        for (uint32_t i = kLoopReturnSamples; i < kLoopDarkUntil; ++i) {
            Darken(loop[i]);
        }
        for (uint32_t i = length - kLoopReturnSamples; i < length; ++i) {
            Darken(loop[i]);
        }
    }
    samples.pauseLoopPosition = 0;
    // A nonzero length puts the loop in force, so it is stored after the samples and the start
    // position.
    samples.pauseLoopLength.store(length, std::memory_order_release);
}

void ShowPlayback::Resume() {
    for (int index = 0; index < kSlotCount; ++index) {
        DeviceSlot& slot = SlotAt(index);
        std::lock_guard<std::mutex> frame(slot.frames.frameMutex);
        slot.samples.pauseLoopLength.store(0, std::memory_order_release);
    }
    // On from where the pause began: every device restarts there, the audio is sought there.
    words_.Seek(pausedShowTime_);
}

// Streams stay attached and a pause loop is not ended here; the owner does both once the worker is
// joined.
void ShowPlayback::End() {
    if (hasAudio_) {
        Command(*audio_, "stop");
        words_.audioState.store(static_cast<int>(AudioState::kStopped));
    }
    for (int index = 0; index < kSlotCount; ++index) {
        Device& device = devices_[index];
        std::lock_guard<std::mutex> guard(device.lock);
        device.running = false;
    }
}

}  // namespace vorix::sampler
