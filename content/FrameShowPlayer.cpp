/*
 * Plays laser frame shows: loads the tracks and audio, keeps a show clock and has one thread per
 * drivable device send the frames due by that clock. LoadShow stops a running show before it
 * touches the tracks, because the projector threads read them without a lock. PlayPause starts the
 * threads through events, PlayerTick corrects the clock from the audio position, and the threads
 * ask ShowTime for the moment to show. StopShow waits until the threads it signalled have
 * confirmed, then blanks their devices. The player state and clock words share one lock; preview
 * and messages have their own.
 */
#include "content/FrameShowPlayer.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <utility>

#include <pthread.h>
#include "content/FrameBlock.h"
#include "content/IldaReader.h"
#include "content/PointDeltaCoding.h"
#include "content/ShowTiming.h"
#include "platform/AsciiCase.h"
#include "platform/IniFile.h"
#include "platform/StoredPath.h"

namespace vorix::content {

namespace {

constexpr uint32_t kIdleSleepMs = 10;
// Upper bound of the sleep in StopShow, which holds the calling thread: a pass of 2,000 ms would
// otherwise hold it for 2,001 ms.
constexpr int64_t kLongestBlankHoldMs = 500;
// Room for the header and kShowFramePoints points at their largest coded size. PlayFrame cuts
// longer reads to this, so the buffer does not grow while playing.
constexpr size_t kBlockBufferBytes =
    kFrameBlockHeaderBytes + static_cast<size_t>(kShowFramePoints) * kMaxCodedPointBytes;

// Returns the extension in capitals with its dot, or nothing. A dot before the last slash belongs
// to a folder: in "/shows.v2/a" the dot is at 6 and the slash at 9, so the result is empty.
std::string UpperExtension(const std::string& path) {
    const size_t dot = path.rfind('.');
    const size_t slash = path.find_last_of("/\\");
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return {};
    }
    return ToUpperAscii(path.substr(dot));
}

bool IsIlda(const std::string& path) {
    const std::string ext = UpperExtension(path);
    return ext == ".ILD" || ext == ".ILDA";
}

// Reads the number an audio reply starts with and ignores the rest: "1500 x" gives 1500. Empty
// text, a leading space and a number beyond 64 bits give 0. A minus sign is accepted, so LoadAudio
// clamps the length it gets.
int64_t ParseDecimal(const std::string& text) {
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end != text.data() ? value : 0;
}

}  // namespace

// The thread keeps a reference to its Projector, so the object must stay at its address until the
// thread is joined.
struct FrameShowPlayer::Projector {
    int index = 0;
    DeviceHandle device = 0;
    // Handshake of one play: the calling thread sets start and later stop, and the projector
    // thread answers the stop with stopped.
    Event start;
    Event stop;
    Event stopped;
    bool startedThisPlay = false;        // window thread only
    bool oversizeReported = false;       // this thread only
    // Atomic because the projector thread stores it and StopShow, on the calling thread, takes it
    // and sets it back to 0.
    std::atomic<int64_t> lastPassMs{0};  // how long one pass of the frame sent last takes
    std::vector<LaserPoint> decoded = std::vector<LaserPoint>(kShowFramePoints);
    std::vector<uint8_t> block = std::vector<uint8_t>(kBlockBufferBytes);
    std::thread thread;
};

// The load's progress, told to the caller's function; cancelled once it said false.
struct FrameShowPlayer::LoadReport {
    const ShowLoadProgressFn& fn;
    ShowLoadProgress now;
    bool cancelled = false;

    // The flag is tested first, so the function is not called again after it returned false. An
    // empty function never cancels.
    void Tell() { cancelled = cancelled || (fn && !fn(now)); }
};

// Finished tracks plus the done share of the current one, over all tracks: track 1 of 4 with 50 of
// 200 bytes gives 1.25 × 1000 / 4, cut to 312. No tracks at all count as complete, and an unknown
// total adds nothing until the track is finished.
int ShowLoadProgress::Permille() const {
    if (tracks <= 0 || track >= tracks) {
        return 1000;
    }
    const double within =
        total > 0 ? static_cast<double>(std::min(done, total)) / static_cast<double>(total) : 0.0;
    return std::clamp(static_cast<int>((track + within) * 1000.0 / tracks), 0, 1000);
}

// Negative times count as 0 and part seconds are cut: 65,900 ms of 120,000 ms gives "1:05 / 2:00".
std::string PlayerTimeText(int64_t positionMs, int64_t totalMs) {
    const int64_t p = std::max<int64_t>(positionMs, 0) / 1000;
    const int64_t t = std::max<int64_t>(totalMs, 0) / 1000;
    char text[64];
    std::snprintf(text, sizeof text, "%lld:%02lld / %lld:%02lld", static_cast<long long>(p / 60),
                  static_cast<long long>(p % 60), static_cast<long long>(t / 60),
                  static_cast<long long>(t % 60));
    return text;
}

FrameShowPlayer::FrameShowPlayer(std::vector<DeviceHandle> devices, FrameOutputPort& output,
                                 AudioSend audio, const MonotonicClock& clock)
    : output_(output), audio_(std::move(audio)), clock_(clock) {
    // The tracks must exist before a thread starts. Later loads clear them in place and do not
    // replace them.
    for (auto& track : tracks_) {
        track = std::make_unique<ShowTimeline>();
    }
    for (size_t p = 0; p < devices.size(); ++p) {
        auto projector = std::make_unique<Projector>();
        projector->index = static_cast<int>(p);
        projector->device = devices[p];
        projectorThreads_.push_back(std::move(projector));
    }
    for (auto& projector : projectorThreads_) {
        Projector& self = *projector;
        if (self.device == 0) {
            continue;  // a list position that cannot be driven gets no thread
        }
        self.thread = std::thread([this, &self] {
            pthread_setname_np(pthread_self(), "vorix-projector");
            ProjectorLoop(self);
        });
    }
}

// StopShow comes first, since a thread in the middle of a play does not look at quit_. quit_ must
// be set before start, because a thread tests it just after a start wakes it.
FrameShowPlayer::~FrameShowPlayer() {
    StopShow();
    quit_.store(true);
    for (auto& projector : projectorThreads_) {
        if (projector->thread.joinable()) {
            projector->start.Set();
            projector->thread.join();
        }
    }
}

// Drops the command while the show has no audio; reply then stays as it was, and an empty one
// parses as position 0. LoadAudio calls audio_ directly, because audioLength_ is still 0 there.
void FrameShowPlayer::Audio(const std::string& command, std::string* reply) {
    if (audioLength_ > 0 && audio_) {
        audio_(command, reply);
    }
}

void FrameShowPlayer::Message(std::string text, std::string caption) {
    std::lock_guard<std::mutex> hold(messageLock_);
    messages_.push_back({std::move(text), std::move(caption)});
}

std::vector<PlayerMessage> FrameShowPlayer::TakeMessages() {
    std::lock_guard<std::mutex> hold(messageLock_);
    return std::exchange(messages_, {});
}

// count must not exceed kShowFramePoints, the fixed size of preview_. Going dark (null, 0) raises
// the serial too, so a viewer notices that change as well.
void FrameShowPlayer::Preview(const LaserPoint* points, size_t count) {
    std::lock_guard<std::mutex> hold(previewLock_);
    std::copy(points, points + count, preview_.begin());
    previewCount_ = count;
    ++previewSerial_;
}

// Points and serial are copied under one lock, so the serial returned belongs to the points
// returned.
uint64_t FrameShowPlayer::CopyPreview(std::vector<LaserPoint>& points) const {
    std::lock_guard<std::mutex> hold(previewLock_);
    points.assign(preview_.begin(), preview_.begin() + static_cast<std::ptrdiff_t>(previewCount_));
    return previewSerial_;
}

PlayerState FrameShowPlayer::state() const {
    std::lock_guard<std::mutex> hold(lock_);
    return state_;
}

int64_t FrameShowPlayer::positionMs() const {
    std::lock_guard<std::mutex> hold(lock_);
    return position_;
}

// Call it with the projector threads parked, as after StopShow: it clears tracks they read without
// a lock. One projector remains, the one a single frame file plays on.
void FrameShowPlayer::Unload(double sliderFps) {
    audioFile_.clear();
    audioText_.clear();
    for (auto& track : tracks_) {
        track->Clear(sliderFps);
    }
    {
        std::lock_guard<std::mutex> hold(lock_);
        position_ = 0;
    }
    projectors_ = 1;
    audioLength_ = 0;
}

// Fills in the track settings by file type, then opens the audio, then reads the frame files one
// by one. An unknown extension or an empty path leaves the player unloaded and still returns true;
// true therefore means "not cancelled", and problems show up as messages.
bool FrameShowPlayer::LoadShow(const std::string& path, double sliderFps,
                               const ShowLoadProgressFn& progress) {
    StopShow();
    Unload(sliderFps);

    const std::string ext = UpperExtension(path);
    const std::string folder = StoredFolderOf(path);
    if (ext == ".VXS" || ext == ".ILD" || ext == ".ILDA") {
        tracks_[0]->framePath = path;
    } else if (ext == ".VXF") {
        Message("Frame file " + path + ": single-frame files (.VXF) are not supported!", "Error");
    } else if (ext == ".INI") {
        const ShowFileSettings settings = ParseShowFile(IniFile(path).Text(), sliderFps);
        if (!settings.audioFile.empty()) {
            audioText_ = settings.audioFile;
            audioFile_ = ResolveStoredPath(folder, settings.audioFile).value_or(std::string());
        }
        projectors_ = settings.projectors;
        for (int p = 0; p < projectors_; ++p) {
            const ShowFileProjector& from = settings.tracks[static_cast<size_t>(p)];
            ShowTimeline& track = *tracks_[static_cast<size_t>(p)];
            if (!from.frameFile.empty()) {
                track.displayName = from.frameFile;
                const std::optional<std::string> resolved =
                    ResolveStoredPath(folder, from.frameFile);
                if (resolved) {
                    track.framePath = *resolved;
                } else {
                    Message("Frame file " + from.frameFile +
                                ": a drive or share cannot be reached here!",
                            "Error");
                }
            }
            track.offsetMs = from.offsetMs;
            track.scanSpeed = from.scanSpeed;
            track.framesPerSecond = from.framesPerSecond;
        }
    }
    // An audio path that could not be resolved is tried as written, so that a failure to open it
    // is reported.
    LoadAudio(audioText_.empty() ? std::string() : (audioFile_.empty() ? audioText_ : audioFile_));
    LoadReport report{progress, {}};
    // The tracks with a file are counted before the first report, as Permille divides by their
    // number.
    for (int p = 0; p < projectors_; ++p) {
        report.now.tracks += tracks_[static_cast<size_t>(p)]->framePath.empty() ? 0 : 1;
    }
    report.Tell();
    for (int p = 0; p < projectors_ && !report.cancelled; ++p) {
        ShowTimeline& track = *tracks_[static_cast<size_t>(p)];
        // A single frame file has no name from a show file and is shown by its path. A show file's
        // name is kept even if it could not be resolved.
        if (track.displayName.empty()) {
            track.displayName = track.framePath;
        }
        if (track.framePath.empty()) {
            continue;
        }
        LoadFrameFile(p, report);
        // Counts the track whether or not its file loaded, so the progress still reaches 1000.
        report.now = {report.now.track + 1, report.now.tracks, 0, 0, 0};
        report.Tell();
    }
    if (report.cancelled) {
        Unload(sliderFps);
    }
    // Needed after a cancel too: otherwise the total length and frame count would still describe
    // the show before.
    CalcTotalLength();
    return !report.cancelled;
}

// Leaves audioLength_ at 0 on every failure, which is what makes Audio drop all later commands.
// The show then runs by the clock alone.
void FrameShowPlayer::LoadAudio(const std::string& path) {
    audioLength_ = 0;
    if (path.empty() || !audio_) {
        return;
    }
    const std::string alias = kFrameShowAudioAlias;
    // The alias may still be open from the show before; the result is ignored because there may be
    // nothing to close.
    audio_("close " + alias, nullptr);
    const std::string open = "open \"" + path + "\" alias " + alias + " type MPEGVideo";
    // A quote in the path would end the quoted name inside the command early, so such a path
    // counts as one that cannot be opened.
    if (path.find('"') != std::string::npos || audio_(open, nullptr) != AudioResult::kOk) {
        Message("Couldn't open audio file!", "MCI-Error");
        return;
    }
    // Length, position and seek target are all exchanged in milliseconds, so the format is set
    // before the length is asked.
    audio_("set " + alias + " time format milliseconds", nullptr);
    std::string reply;
    audio_("status " + alias + " length", &reply);
    audioLength_ = std::max<int64_t>(ParseDecimal(reply), 0);
    if (audioLength_ > kMaxShowLengthMs) {
        Message("Audio file " + path + ": longer than " + std::to_string(kMaxShowLengthMs / 1000) +
                    " seconds, not played!",
                "Error");
        audio_("close " + alias, nullptr);
        audioLength_ = 0;
        return;
    }
    // SetVolume sends nothing while no audio is loaded, so the remembered volume is applied here.
    std::string volume = "setaudio " + alias + " volume to " + std::to_string(volume_);
    audio_(volume, nullptr);
}

// Reads an ILDA file into memory or opens a .VXS file that is read frame by frame while playing. A
// cancelled read may leave frames in the track; LoadShow then unloads everything.
void FrameShowPlayer::LoadFrameFile(int p, LoadReport& load) {
    ShowTimeline& track = *tracks_[static_cast<size_t>(p)];
    if (track.framePath.empty()) {
        return;
    }
    track.fromIlda = false;
    if (IsIlda(track.framePath)) {
        std::error_code unknown;
        const uintmax_t size = std::filesystem::file_size(track.framePath, unknown);
        load.now.total = unknown ? 0 : static_cast<uint64_t>(size);
        const IldaReport report = ReadIlda(track, track.framePath, [&](const IldaReport& sofar) {
            load.now.done = sofar.bytesRead;
            load.now.frames = sofar.frames;
            load.Tell();
            return !load.cancelled;
        });
        for (const std::string& message : report.messages) {
            Message(message);
        }
        if (track.frameCount() == 0 || load.cancelled) {
            return;
        }
        track.fromIlda = true;
        // The default speed has to be in place before the start times are assigned.
        if (track.scanSpeed == 0) {
            track.scanSpeed = 5000;
        }
        if (!AssignIldaStartTimes(track)) {
            Message("Frame file " + track.displayName + ": longer than " +
                        std::to_string(kMaxShowLengthMs / 1000) + " seconds, not loaded!",
                    "Error");
            track.memory.clear();
            track.frameRefs.clear();
            track.startTimes.clear();
            track.fromIlda = false;
        }
        return;
    }
    LoadVxs(track);
}

// Checks the index and the last frame before the track takes anything over, so a file refused here
// leaves no frames to play.
void FrameShowPlayer::LoadVxs(ShowTimeline& track) {
    track.timeIndexLength = 0;
    if (!track.vxs.Open(track.framePath)) {
        Message("Couldn't open frame file!", "Error");
        return;
    }
    VxsIndex index;
    std::string problem;
    const VxsIndexResult result = ReadVxsIndex(
        track.vxs.size(),
        [&](uint64_t offset, uint8_t* to, size_t bytes) {
            return track.vxs.ReadAt(offset, to, bytes);
        },
        index, problem);
    if (result == VxsIndexResult::kOk && !index.offsets.empty()) {
        // The show ends with the last frame: its points at its rate after its start.
        uint8_t header[kFrameBlockHeaderBytes];
        // Only the last frame's header is read: point count in the first four bytes, rate in the
        // next four. A negative count adds no time to the show.
        if (!track.vxs.ReadAt(index.offsets.back(), header, sizeof header)) {
            problem = "last frame unreadable";
        } else {
            const int32_t count = ReadLe32(header);
            const int32_t rate = EffectiveRate(track, ReadLe32(header + 4));
            const int64_t length =
                FrameDurationMs(std::max(count, 0), rate) + index.startTimes.back();
            if (count > kShowFramePoints) {
                problem = "last frame over " + std::to_string(kShowFramePoints) + " points";
            } else if (length > kMaxShowLengthMs) {
                problem = "longer than " + std::to_string(kMaxShowLengthMs / 1000) + " seconds";
            } else {
                track.showLengthMs = length;
            }
        }
        if (!problem.empty()) {
            Message("Frame file " + track.displayName + ": " + problem + ", not loaded!", "Error");
            track.vxs.Close();
            return;
        }
        track.frameRefs = std::move(index.offsets);
        track.startTimes = std::move(index.startTimes);
        // The index follows the last frame, so its position serves PlayFrame as the end of that
        // frame's block.
        track.vxsIndexPosition = index.indexPosition;
        BuildTimeIndex(track);
    } else if (result == VxsIndexResult::kDamaged || result == VxsIndexResult::kTooLarge) {
        Message("Frame file " + track.displayName + ": " + problem + ", not loaded!", "Error");
        track.vxs.Close();
    }
}

void FrameShowPlayer::CalcTotalLength() {
    largestFrameCount_ = 0;
    int64_t longest = 0;
    for (int p = 0; p < kMaxShowProjectors; ++p) {
        ShowTimeline& track = *tracks_[static_cast<size_t>(p)];
        largestFrameCount_ = std::max(largestFrameCount_, track.frameCount());
        // A length of 0 would make PlayPause refuse the show; 1 ms lets a single still frame be
        // played.
        if (track.showLengthMs == 0 && track.frameCount() > 0) {
            track.showLengthMs = 1;
        }
        longest = std::max(longest, track.showLengthMs);
    }
    totalLength_ = std::max(longest, audioLength_);
    // A still frame with audio counts as two frames, because pausing, the position slider and the
    // end of the show all depend on a count above 1.
    if (audioLength_ > 0 && largestFrameCount_ < 2) {
        largestFrameCount_ = 2;
    }
}

std::string FrameShowPlayer::LoadSummary() const {
    const ShowTimeline& first = *tracks_[0];
    char text[160];
    std::snprintf(text, sizeof text, "%d frames, %d indices, show %lldsec, audio %lldsec",
                  first.frameCount(), first.timeIndexLength,
                  static_cast<long long>(first.showLengthMs / 1000),
                  static_cast<long long>(audioLength_ / 1000));
    return text;
}

// A single frame without audio cannot be paused: while it plays, the play button is disabled and
// only stop is offered. The slider is position × 1000 / total, so 30,000 of 120,000 ms gives 250;
// the clamp keeps the end of the show at 999.
PlayerView FrameShowPlayer::View() const {
    PlayerView view;
    std::lock_guard<std::mutex> hold(lock_);
    const bool stopped = state_ == PlayerState::kStopped;
    view.stopEnabled = !stopped;
    view.playEnabled =
        totalLength_ > 0 && (state_ != PlayerState::kPlaying || largestFrameCount_ > 1);
    view.playCaption = state_ == PlayerState::kPlaying && largestFrameCount_ > 1 ? "| |" : ">";
    view.positionEnabled = totalLength_ > 0 && largestFrameCount_ > 1;
    view.speedEnabled = stopped && tracks_[0]->fromIlda;
    view.slider =
        totalLength_ > 0
            ? static_cast<int>(std::clamp<int64_t>(position_ * kPlayerPositionSteps / totalLength_,
                                                   0, kPlayerPositionSteps - 1))
            : 0;
    view.timeText = PlayerTimeText(position_, totalLength_);
    return view;
}

// Starts, pauses or resumes, depending on the state. The lock is not held during onStart_ and the
// audio commands, so the projector threads can still read the show time meanwhile.
void FrameShowPlayer::PlayPause() {
    if (totalLength_ == 0) {
        return;
    }
    PlayerState now;
    {
        std::lock_guard<std::mutex> hold(lock_);
        now = state_;
    }
    if (now == PlayerState::kPlaying) {
        Audio(std::string("pause ") + kFrameShowAudioAlias);
        std::lock_guard<std::mutex> hold(lock_);
        state_ = PlayerState::kPaused;
        return;
    }
    if (now == PlayerState::kStopped && onStart_) {
        onStart_();
    }
    Audio(std::string("play ") + kFrameShowAudioAlias);
    {
        std::lock_guard<std::mutex> hold(lock_);
        // The reference is the clock time at which the show would have been at 0: resuming at
        // 4,000 ms with the clock at 90,000 gives 86,000. tickTime_ is set with it, so ShowTime
        // continues exactly from position_.
        tickTime_ = Now();
        startReference_ = tickTime_ - position_;
        state_ = PlayerState::kPlaying;
    }
    // A pause leaves the threads running on a show time that stands still, so a resume must not
    // start them again.
    if (now == PlayerState::kStopped) {
        const size_t playing = std::min(projectorThreads_.size(), static_cast<size_t>(projectors_));
        for (size_t p = 0; p < playing; ++p) {
            if (!projectorThreads_[p]->thread.joinable()) {
                continue;
            }
            projectorThreads_[p]->startedThisPlay = true;
            projectorThreads_[p]->start.Set();
        }
    }
}

// Does nothing when already stopped. Otherwise the threads are signalled, awaited and blanked, the
// audio is rewound and the position set to 0. The lock must not be held while waiting: a projector
// thread takes it in ShowTime and could then never confirm.
void FrameShowPlayer::StopShow() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (state_ == PlayerState::kStopped || totalLength_ == 0) {
            return;
        }
    }
    // Only the threads this play started can confirm; the others wait for a start.
    for (auto& projector : projectorThreads_) {
        if (projector->startedThisPlay) {
            projector->stop.Set();
        }
    }
    int64_t longestPass = 0;
    for (auto& projector : projectorThreads_) {
        if (projector->startedThisPlay) {
            // Blanking has to follow the confirmation, or the thread could still send a frame
            // after the blank. The wait can last as long as the frame being sent, for which
            // WaitFrameDone is given up to 2,000 ms.
            projector->stopped.Wait();
            projector->startedThisPlay = false;
            output_.Blank(projector->device);
            if (projector->index == 0) {
                Preview(nullptr, 0);
            }
            longestPass = std::max(longestPass, projector->lastPassMs.exchange(0));
        }
    }
    // A device takes the blank when the pass of its frame ends; whatever is sent next (a loop's
    // first frame) must not overtake it there.
    if (longestPass > 0) {
        std::this_thread::sleep_for(
            std::chrono::milliseconds(std::min<int64_t>(longestPass + 1, kLongestBlankHoldMs)));
    }
    Audio(std::string("stop ") + kFrameShowAudioAlias);
    Audio(std::string("seek ") + kFrameShowAudioAlias + " to start");
    std::lock_guard<std::mutex> hold(lock_);
    position_ = 0;
    state_ = PlayerState::kStopped;
}

// Turns the slider into a time: 250 with a total of 120,000 ms seeks to 30,000. The highest value,
// 999, stays short of the end. In a stopped show the position is kept and the next PlayPause
// starts from it.
void FrameShowPlayer::SeekShow(int sliderValue) {
    if (totalLength_ == 0) {
        return;
    }
    const int64_t target =
        static_cast<int64_t>(std::clamp(sliderValue, 0, kPlayerPositionSteps - 1)) * totalLength_ /
        kPlayerPositionSteps;
    const PlayerState now = state();
    Audio(std::string("seek ") + kFrameShowAudioAlias + " to " + std::to_string(target));
    // An MCI seek leaves the audio stopped at the new position, so a playing show has to start it
    // again.
    if (now == PlayerState::kPlaying) {
        Audio(std::string("play ") + kFrameShowAudioAlias);
    }
    std::lock_guard<std::mutex> hold(lock_);
    startReference_ = Now() - target;
    position_ = target;
}

// The value is remembered even when no audio is loaded; LoadAudio applies it to the next file.
void FrameShowPlayer::SetVolume(int volume) {
    volume_ = std::clamp(volume, 1, 1000);
    Audio(std::string("setaudio ") + kFrameShowAudioAlias + " volume to " +
          std::to_string(volume_));
}

// Brings the position up to date and handles the end of the show. The audio is asked before the
// lock is taken, so a slow reply does not hold up the projector threads.
PlayerTickOutcome FrameShowPlayer::PlayerTick(bool loop) {
    if (state() == PlayerState::kStopped) {
        return PlayerTickOutcome::kNothing;
    }
    std::string reply;
    Audio(std::string("status ") + kFrameShowAudioAlias + " position", &reply);
    bool ended = false;
    {
        std::lock_guard<std::mutex> hold(lock_);
        const int64_t now = Now();
        tickTime_ = now;
        // Follow the audio while the show is inside it; past its end the clock runs on.
        if (audioLength_ > 0 && position_ < audioLength_) {
            const int64_t heard = ParseDecimal(reply.substr(0, 39));
            // Example with 60,000 ms of audio: 59,950 heard at clock 100,000 sets the reference to
            // 40,050. At 100,100 the audio reports 60,000, the clock gives 60,050, and the larger
            // is taken. From then on the position is past the audio and follows the clock.
            if (heard < audioLength_ || state_ != PlayerState::kPlaying) {
                position_ = heard;
                startReference_ = now - position_;
            } else {
                // The audio ended, possibly most of a tick ago, and its position stays at its
                // length: the clock takes over from the last time the audio gave, so that the
                // show does not step back and play frames again.
                position_ = std::max(now - startReference_, heard);
            }
        } else {
            // Moves the reference along with the clock during a pause, so the next line gives the
            // same position again.
            if (state_ == PlayerState::kPaused) {
                startReference_ = now - position_;
            }
            position_ = now - startReference_;
        }
        // A single frame without audio has no end and stays on until it is stopped.
        ended = position_ >= totalLength_ && largestFrameCount_ > 1;
    }
    if (!ended) {
        return PlayerTickOutcome::kNothing;
    }
    // Outside the lock, which StopShow takes itself. It also resets the position and parks the
    // threads, so for a loop PlayPause finds a stopped show and starts it from 0, calling onStart_
    // again.
    StopShow();
    if (!loop) {
        return PlayerTickOutcome::kEnded;
    }
    PlayPause();
    return PlayerTickOutcome::kLooped;
}

// Fills in the time since the last tick, so frames change more finely than the ticks come:
// position 5,000 set at clock 90,000 reads 5,040 at 90,040.
int64_t FrameShowPlayer::ShowTime() const {
    std::lock_guard<std::mutex> hold(lock_);
    return state_ == PlayerState::kPlaying ? Now() + position_ - tickTime_ : position_;
}

// The outer loop runs once per play, the inner one once per frame. Every way out of the inner loop
// has taken the stop event and leads to stopped.Set, which StopShow waits for.
void FrameShowPlayer::ProjectorLoop(Projector& projector) {
    for (;;) {
        projector.start.Wait();
        if (quit_.load()) {
            return;
        }
        ShowTimeline& track = *tracks_[static_cast<size_t>(projector.index)];
        projector.oversizeReported = false;
        for (;;) {
            if (projector.stop.Wait(0)) {
                break;
            }
            // A projector without frames stays in its play and waits for the stop, since StopShow
            // expects its confirmation too.
            if (track.frameCount() == 0) {
                if (projector.stop.Wait(kIdleSleepMs)) {
                    break;
                }
                continue;
            }
            const FrameChoice choice = ChooseFrame(track, ShowTime() + track.offsetMs);
            // A long gap before the next frame must not hold a stop: the stop event ends the
            // wait, and having taken it, the wait counts as the stop.
            if (choice.waitMs > 0 && projector.stop.Wait(static_cast<uint32_t>(
                                         std::min<int64_t>(choice.waitMs, 0x7FFFFFFF)))) {
                break;
            }
            PlayFrame(projector, track, choice.frame);
        }
        projector.stopped.Set();
    }
}

// Finds the frame's block in memory or in the file, decodes it, sends it and waits for the device.
// The start time's kInMemoryBit decides whether the frame's reference is an offset into
// track.memory or into the .VXS file.
void FrameShowPlayer::PlayFrame(Projector& projector, ShowTimeline& track, int32_t frame) {
    const size_t k = static_cast<size_t>(frame);
    FrameBlockView view;
    bool ok = false;
    if (track.startTimes[k] & kInMemoryBit) {
        const uint64_t at = track.frameRefs[k];
        ok = ViewFrameBlock(track.memory.data() + at, track.memory.size() - at, view);
    } else {
        const uint64_t at = track.frameRefs[k];
        // A block ends where the next frame's begins, the last one at the index. The buffer's size
        // caps the read whatever the difference gives.
        const uint64_t end =
            k + 1 < track.frameRefs.size() ? track.frameRefs[k + 1] : track.vxsIndexPosition;
        const size_t bytes =
            static_cast<size_t>(std::min<uint64_t>(end - at, projector.block.size()));
        ok = track.vxs.ReadAt(at, projector.block.data(), bytes) &&
             ViewFrameBlock(projector.block.data(), bytes, view);
    }
    // A failed read or view becomes -1 and is skipped below, just like a frame without points.
    const int32_t count =
        ok ? DecodeFrameBlock(view, projector.decoded.data(), projector.decoded.size()) : -1;
    if (count <= 0) {
        // Skipped dark: the device must not go on showing the frame before.
        if (!projector.oversizeReported) {
            projector.oversizeReported = true;
            char text[200];
            std::snprintf(text, sizeof text,
                          "Frame file %s: frame %d has more than %d points or is damaged, skipped!",
                          track.displayName.c_str(), frame + 1, kShowFramePoints);
            Message(text, "Error");
        }
        output_.Blank(projector.device);
        if (projector.index == 0) {
            Preview(nullptr, 0);
        }
        return;
    }
    const int32_t rate = EffectiveRate(track, view.scanRate);
    // StopShow uses this to time its hold after the blank. The rate is raised to at least 1 here
    // and to at least 0 for the port, where a negative one would turn into a huge unsigned number.
    projector.lastPassMs.store(FrameDurationMs(count, std::max(rate, 1)));
    // The relaxed read is enough because the flag guards no data; the frame itself is copied under
    // the preview lock.
    if (projector.index == 0 && previewWanted_.load(std::memory_order_relaxed)) {
        Preview(projector.decoded.data(), static_cast<size_t>(count));
    }
    output_.WriteFrame(projector.device, projector.decoded.data(), static_cast<uint32_t>(count),
                       static_cast<uint32_t>(std::max(rate, 0)));
    // Paces the loop: the next frame is chosen by the show time after this wait, not by counting
    // frames.
    output_.WaitFrameDone(projector.device, kFrameDoneTimeoutMs);
}

}  // namespace vorix::content
