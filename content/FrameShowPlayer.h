#pragma once
// The frame show player without a window: loads a show (a show file or one frame file), plays
// its projector tracks on the devices of the device list in step with its audio, pauses,
// seeks, loops and stops with every device it lit dark.
//
//   FrameShowPlayer player(devices, output, audio, SystemClock());  // threads start here
//   player.LoadShow("/shows/a.ini", 25.0);     // messages in TakeMessages()
//   player.PlayPause();                         // start, pause, resume
//   ... every 100 ms while not stopped: player.PlayerTick(loop);
//   player.StopShow();                          // every device it lit ends dark
//
// Threads: one thread (the window's, or vorixctl's) calls every member; one projector thread
// per device sends the frames. The player lock guards the clock words the threads copy.
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "content/FrameOutputPort.h"
#include "content/ShowFile.h"
#include "content/ShowTimeline.h"
#include "devicelink/DeviceTable.h"
#include "platform/AudioCommand.h"
#include "platform/Clock.h"
#include "platform/Event.h"

namespace vorix::content {

inline constexpr const char* kFrameShowAudioAlias = "VorixAudio";
inline constexpr int kPlayerPositionSteps = 1000;  // the position slider's 0..999
inline constexpr uint32_t kFrameDoneTimeoutMs = 2000;

// Sends one audio command string (see platform/AudioCommand.h); reply may be null.
using AudioSend = std::function<AudioResult(std::string_view command, std::string* reply)>;

enum class PlayerState : uint8_t { kStopped, kPlaying, kPaused };
enum class PlayerTickOutcome : uint8_t { kNothing, kEnded, kLooped };

struct PlayerMessage {
    std::string text;
    std::string caption;  // empty: the application's title
};

// What the page shows.
struct PlayerView {
    bool playEnabled = false;
    const char* playCaption = ">";
    bool stopEnabled = false;
    bool positionEnabled = false;
    bool speedEnabled = false;  // the frame playback speed slider
    int slider = 0;             // 0..999
    std::string timeText;
};

// How far a show load has come: the track-th of the tracks with a frame file, and within it
// done of total (bytes of an ILDA file read; a .VXS index is read in one go; total 0 while the
// size is unknown).
struct ShowLoadProgress {
    int32_t track = 0;
    int32_t tracks = 0;
    uint64_t done = 0;
    uint64_t total = 0;
    int32_t frames = 0;  // of this track, read so far
    // The whole load in thousandths, 1000 when done.
    int Permille() const;
};

// Told on the loading thread as the load goes on; false cancels it (the show is then unloaded).
using ShowLoadProgressFn = std::function<bool(const ShowLoadProgress& progress)>;

// "%i:%02i / %i:%02i" of position and total length.
std::string PlayerTimeText(int64_t positionMs, int64_t totalMs);

class FrameShowPlayer {
  public:
    // One projector thread per device list position: projector p plays on devices[p]; a
    // position whose device cannot be driven (handle 0) gets no thread, and its projector, like
    // those beyond the list, is not played.
    FrameShowPlayer(std::vector<DeviceHandle> devices, FrameOutputPort& output, AudioSend audio,
                    const MonotonicClock& clock);
    ~FrameShowPlayer();  // stops the show and ends the threads
    FrameShowPlayer(const FrameShowPlayer&) = delete;
    FrameShowPlayer& operator=(const FrameShowPlayer&) = delete;

    // Loads a show file (".ini") or one frame file (".ild", ".ilda", ".vxs"; any case), after
    // stopping; an empty path unloads. sliderFps is the frame playback speed slider's value.
    // Returns false when progress cancelled it.
    bool LoadShow(const std::string& path, double sliderFps,
                  const ShowLoadProgressFn& progress = {});
    void PlayPause();
    void StopShow();
    void SeekShow(int sliderValue);  // 0..999
    void SetVolume(int volume);      // 1..1000
    PlayerTickOutcome PlayerTick(bool loop);

    // Called when a show starts from stopped (another kind of show stops then).
    void SetOnStart(std::function<void()> onStart) { onStart_ = std::move(onStart); }

    PlayerState state() const;
    int64_t positionMs() const;
    int64_t totalLengthMs() const { return totalLength_; }
    int32_t largestFrameCount() const { return largestFrameCount_; }
    int64_t audioLengthMs() const { return audioLength_; }
    int32_t projectors() const { return projectors_; }
    const ShowTimeline& track(int p) const { return *tracks_[static_cast<size_t>(p)]; }
    const std::string& audioText() const { return audioText_; }
    std::string frameFileText() const { return tracks_[0]->displayName; }
    // "%i frames, %i indices, show %isec, audio %isec" after a load.
    std::string LoadSummary() const;
    PlayerView View() const;
    // Messages since the last call (load problems, frames skipped while playing).
    std::vector<PlayerMessage> TakeMessages();

    // Projector 1's frames are kept for a preview only while one is wanted.
    void SetPreviewWanted(bool wanted) { previewWanted_.store(wanted); }
    // Copies projector 1's frame of the moment into points (none while it is dark) and returns
    // its serial, which changes with every frame sent. points keeps its capacity: reserved to
    // kShowFramePoints, the copy allocates nothing.
    uint64_t CopyPreview(std::vector<LaserPoint>& points) const;

  private:
    struct Projector;
    void LoadAudio(const std::string& path);
    struct LoadReport;
    void Unload(double sliderFps);
    void LoadFrameFile(int p, LoadReport& report);
    void LoadVxs(ShowTimeline& track);
    void CalcTotalLength();
    void Audio(const std::string& command, std::string* reply = nullptr);
    int64_t Now() const { return static_cast<int64_t>(clock_.NowMs()); }
    int64_t ShowTime() const;
    void ProjectorLoop(Projector& projector);
    void PlayFrame(Projector& projector, ShowTimeline& track, int32_t frame);
    void Preview(const LaserPoint* points, size_t count);  // count 0: dark
    void Message(std::string text, std::string caption = {});

    FrameOutputPort& output_;
    AudioSend audio_;
    const MonotonicClock& clock_;
    std::function<void()> onStart_;

    std::array<std::unique_ptr<ShowTimeline>, kMaxShowProjectors> tracks_;
    int32_t projectors_ = 1;
    std::string audioFile_;
    std::string audioText_;
    int64_t audioLength_ = 0;
    int64_t totalLength_ = 0;
    int32_t largestFrameCount_ = 0;

    mutable std::mutex lock_;  // the player lock: state, position, tick time, start reference
    PlayerState state_ = PlayerState::kStopped;
    int64_t position_ = 0;
    int64_t tickTime_ = 0;
    int64_t startReference_ = 0;
    int volume_ = 200;  // the volume slider's value at start

    // Projector 1's frame of the moment, written by its thread, copied by the preview.
    std::atomic<bool> previewWanted_{false};
    mutable std::mutex previewLock_;
    std::vector<LaserPoint> preview_ = std::vector<LaserPoint>(kShowFramePoints);
    size_t previewCount_ = 0;
    uint64_t previewSerial_ = 0;

    std::mutex messageLock_;
    std::vector<PlayerMessage> messages_;

    std::vector<std::unique_ptr<Projector>> projectorThreads_;
    std::atomic<bool> quit_{false};
};

}  // namespace vorix::content
