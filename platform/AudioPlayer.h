#pragma once
// Audio playback for the show players, driven by command strings as the shows' original
// multimedia interface was (see AudioCommand.h for the words): one audio file at a time under
// one alias, played by libmpv without a window, on the output the settings name.
//
//   AudioPlayer player(options);   // options.audioDevice = the "Audio_Device" setting
//   player.Send("open \"/shows/a.mp3\" alias VorixAudio type MPEGVideo");
//   player.Send("status VorixAudio length", &reply);   // "180000"
//   player.Send("play VorixAudio");
//
// Any thread may call any member; commands run one at a time (a worker may poll the position
// while the window thread seeks). libmpv starts only while LC_NUMERIC is "C" (the window's main
// sets it after Qt has taken the user's locale); otherwise open fails with kDeviceFailed.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/AudioCommand.h"

namespace vorix {

// Environment variable naming the playback core's audio output driver ("null" plays nothing in
// real time, for tests); used when AudioPlayer::Options::audioOutput is empty.
inline constexpr const char* kAudioOutputVariable = "VORIXNET_AUDIO_OUTPUT";

// "status ... mode" replies.
enum class AudioMode { kStopped, kPlaying, kPaused };

struct AudioPlayerOptions {
    std::string audioDevice;  // the core's audio device ("Audio_Device"); empty = automatic
    std::string audioOutput;  // the core's output driver; empty = kAudioOutputVariable or auto
    uint32_t openTimeoutMs = 5000;  // longest wait for a file to load
};

class AudioPlayer {
  public:
    using Options = AudioPlayerOptions;

    explicit AudioPlayer(Options options = {});
    ~AudioPlayer();  // closes the open audio
    AudioPlayer(const AudioPlayer&) = delete;
    AudioPlayer& operator=(const AudioPlayer&) = delete;

    // Runs one command string and returns kOk or the error. Status replies are decimal text
    // (length and position in ms, rounded) or "playing" / "paused" / "stopped"; reply may be
    // null, and is cleared on errors and for commands without a reply.
    //   open: only an existing, readable, regular local file; returns once it is loaded or has
    //         failed (at most openTimeoutMs); opening while an audio is open fails
    //         (kAliasInUse) and keeps the open one. Opens stopped at 0, volume 1000.
    //   play: from the position; pause: halts, "play" continues; stop: halts and keeps the
    //         position; seek to N / start / end: stops there (N beyond the length goes to the
    //         length); setaudio volume 0..1000.
    //   status position: the audio clock to 1 ms while playing, never back while playing,
    //         the length once the file has ended (then the mode is "stopped").
    // Blocks only in open (the load) and briefly on the core's lock otherwise.
    AudioResult Send(std::string_view command, std::string* reply = nullptr);

    // The volume the core plays at (its "volume" property, 0..100), read back from the core;
    // empty when nothing is open.
    std::optional<double> CoreVolume();

  private:
    struct Core;
    AudioResult Run(const AudioCommand& command, std::string* reply);
    AudioResult Open(const AudioCommand& command);
    void Close();
    void DrainEvents();
    double Position();
    void Halt(AudioMode mode);

    const Options options_;
    std::mutex mutex_;            // one command at a time
    std::unique_ptr<Core> core_;  // null while closed; guarded by mutex_
};

}  // namespace vorix
