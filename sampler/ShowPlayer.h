#pragma once
// The sampler show player without a window: load a show, PLAY / pause / resume / STOP, the
// output devices' stream choice while playing, the volume, offset, pause length and position
// controls, the sampler worker's thread, and the timer's end of show (with Loop).
//
//   ShowPlayer player(&audio, control, time);
//   player.SetOutputs(outputHandles);
//   player.Load("/shows/a.ini");            // messages in loaded().messages
//   player.Play(0);                          // from position 0 of 0..999
//   ... every 40 ms: player.Tick(loop);       // STOP at the end, PLAY again with loop
//   player.Stop();                           // the devices end dark
//
// Threads: one thread (the window's, or vorixctl's) calls everything; the worker thread runs
// the playback duty between Play and Stop.
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "devicelink/DeviceTable.h"
#include "sampler/DacShow.h"
#include "sampler/ShowOutputControl.h"
#include "sampler/ShowPlayback.h"

namespace vorix::sampler {

enum class PlayStep : uint8_t {
    kStarted,  // idle -> playing
    kPaused,   // playing -> paused
    kResumed,  // paused -> playing
    kIgnored,  // nothing to play, or the recorder is busy
};

enum class TickOutcome : uint8_t { kNothing, kEnded, kLooped };

inline constexpr int kOffsetStepMs = 50;
inline constexpr int kPauseStepSamples = 1000;
inline constexpr int kPositionSteps = 1000;
// The worker thread's name, as tools and load programs see it.
inline constexpr const char* kShowWorkerThreadName = "vorix-show";

class ShowPlayer {
  public:
    // audio may be null: shows play without their audio.
    ShowPlayer(ShowAudio* audio, ShowDeviceControl& control, ShowTimeSource& time);
    ~ShowPlayer();  // stops the show
    ShowPlayer(const ShowPlayer&) = delete;
    ShowPlayer& operator=(const ShowPlayer&) = delete;

    // The output devices, in list order (the entries of the output device list).
    void SetOutputs(std::vector<DeviceHandle> outputs);
    const std::vector<DeviceHandle>& outputs() const { return outputs_; }

    // Loads the show named comboText (stopping a playing one first); the texts of the output
    // devices are read from their slots.
    const LoadedDacShow& Load(const std::string& comboText);
    const LoadedDacShow& loaded() const { return show_; }
    // Closes the stream files (the Player page is left); the next Load opens them again.
    void CloseStreams();

    // PLAY: start at position (0..999 of the show), pause or resume.
    PlayStep Play(int position);
    // STOP from playing or paused: the worker ends, every device leaves sample output and is
    // darkened.
    void Stop();
    bool playing() const;  // playing or paused

    // The timer: at the show's end STOP, and PLAY again from the start when loop.
    TickOutcome Tick(bool loop);

    // Controls.
    void Seek(int position);         // 0..999 of the show length
    void SetVolume(int volume);      // 1..1000
    void SetOffsetSteps(int steps);  // -2000..2000, 50 ms each
    void SetPauseSteps(int steps);   // 1..30, 1,000 samples each
    int64_t offsetMs() const { return words_.offsetMs.load(); }
    int positionNow() const;  // 0..999 for the position track bar

    // The stream output device i plays (-1 none). While playing, choosing one starts its
    // sample output and removing it stops it.
    int StreamOf(size_t device) const;
    void SetStream(size_t device, int stream);
    // Devices that refused sample output at the last PLAY or choice (named in a message).
    const std::vector<DeviceHandle>& refused() const { return refused_; }

    ShowClockWords& words() { return words_; }
    const ShowClockWords& words() const { return words_; }

  private:
    void PrepareStreamOutput(size_t device);
    void StopStreamOutput(size_t device);
    void WorkerLoop();

    ShowAudio* audio_;
    ShowDeviceControl& control_;
    ShowTimeSource& time_;
    ShowClockWords words_;
    ShowPlayback playback_;
    std::vector<DeviceHandle> outputs_;
    LoadedDacShow show_;
    std::vector<uint8_t> prepared_;  // per device: its sample output runs for the show
    std::vector<uint8_t> savedStreamMode_;
    std::vector<DeviceHandle> refused_;
    int volume_ = 1000;
    std::thread worker_;
    std::atomic<bool> stopWorker_{false};
};

// "%i:%02i.%i / %i:%02i.%i": minutes, seconds and tenths played, then remaining.
std::string ShowPositionText(int64_t showMs, int64_t lengthMs);
// The player's statistics text (drift, lengths, windows), lines ending "\r\n".
std::string PlayerMemoText(const ShowClockWords& words, const LoadedDacShow& show);

}  // namespace vorix::sampler
