#pragma once
// The playback duty of the sampler worker: the show clock (from the audio while it plays, else
// from the computer's clock), the audio window, and for every output device the (re)start, the
// refill of its output ring from its stream, the drift check and the catch-up request; pause
// as a dark-returning loop of what was last sent, resume where the pause began.
//
// The worker thread calls Begin once, then Pass (state playing), PauseOnce / Resume at the
// state changes and End; everything else (seek, volume, offset, pause length, the devices'
// streams) comes through ShowClockWords and Attach / Detach from the window thread. Passes
// never allocate. Tests drive it on a fake time source and a fake audio without threads.
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "devicelink/DeviceTable.h"
#include "sampler/DacShow.h"
#include "sampler/SampleStream.h"
#include "sampler/ShowAudio.h"

namespace vorix::sampler {

class ShowTimeSource {
  public:
    virtual ~ShowTimeSource() = default;
    virtual int64_t NowMs() = 0;
    virtual void SleepMs(int ms) = 0;
};

// The computer's steady clock.
class SteadyShowTime final : public ShowTimeSource {
  public:
    int64_t NowMs() override;
    void SleepMs(int ms) override;
};

enum class SeekRequest : int { kNone = 0, kUser = 1, kAudioStarted = 2, kResynchronise = 3 };
enum class AudioState : int { kNotStarted = 0, kStopped = 1, kPlaying = 2 };

inline constexpr int kDefaultPauseSamples = 3000;
inline constexpr int kSamplesPerMs = 100;
inline constexpr uint32_t kRestartSamples = 36000;
inline constexpr uint32_t kRefillBelow = 54000;
inline constexpr uint32_t kRefillTo = 63999;
inline constexpr int64_t kAudioLeadMs = 50;
inline constexpr int64_t kDriftLimitMs = 100;

// The shared words of the show clock: the window thread writes the requests, the worker the
// times; everyone reads.
struct ShowClockWords {
    std::atomic<int64_t> showTime{0};
    std::atomic<int64_t> audioTime{-1};
    std::atomic<int64_t> laserTime{0};
    std::atomic<int> seekRequest{0};
    std::atomic<int64_t> seekTarget{0};
    std::atomic<int> audioState{0};
    std::atomic<int> pendingVolume{-1};
    std::atomic<int> pauseSamples{kDefaultPauseSamples};
    std::atomic<int64_t> offsetMs{0};
    std::atomic<int64_t> lastDrift{0};
    std::atomic<int64_t> restarts{0};  // device (re)starts, for the display and tests

    // A seek to target ms of show time.
    void Seek(int64_t targetMs) {
        seekTarget.store(targetMs);
        seekRequest.store(static_cast<int>(SeekRequest::kUser));
    }
};

class ShowPlayback {
  public:
    // audio may be null (no audio); windows and the open command come from the load.
    ShowPlayback(ShowClockWords& words, ShowTimeSource& time, ShowAudio* audio);

    // The show's windows; the show must not be playing.
    void SetShow(const ShowWindows& windows, bool hasAudio, std::string openCommand);
    const ShowWindows& windows() const { return windows_; }

    // The device in slot slotIndex plays stream (its sample output was started), or is no
    // longer filled (a pause loop it plays stays until its owner ends it). Any thread; the
    // stream must outlive the attachment.
    void Attach(int slotIndex, SampleStream* stream);
    void Detach(int slotIndex);
    bool Attached(int slotIndex) const;

    // Worker: the start (the silent warm-up of the audio), the passes while playing (returns
    // how long to wait), the pause (once per pause), the resume and the end.
    void Begin(int volume);
    int Pass();
    void PauseOnce();
    void Resume();
    void End();

  private:
    struct Device {
        mutable std::mutex lock;  // worker's step against Attach / Detach
        SampleStream* stream = nullptr;
        bool running = false;
        uint32_t timeBase = 0;      // read counter at laser time 0
        uint32_t startedRead = 0;   // read counter at the (re)start: samples since then are sent
        uint64_t filePosition = 0;  // next sample of the stream to read
    };
    int64_t TakeClock(int request, int64_t now);
    void Restart(int index, Device& device, int64_t laserTime);
    void Fill(int index, Device& device, int64_t laserTime);
    void BuildPauseLoop(int index, Device& device);

    ShowClockWords& words_;
    ShowTimeSource& time_;
    ShowAudio* audio_;
    ShowWindows windows_;
    bool hasAudio_ = false;
    std::string openCommand_;
    int64_t timeBase_ = 0;
    int64_t pausedShowTime_ = 0;
    std::string reply_ = std::string(64, ' ');  // reused, so that polling does not allocate
    std::array<Device, kSlotCount> devices_;
};

}  // namespace vorix::sampler
